/*
 * Parses a HID report descriptor in one pass, with DescriptorParser walking short and long items
 * and writing straight into the friend HidReportDescriptor. Global items set a current state that
 * Push and Pop save and restore; local items gather usages that the next main item consumes and
 * then clears. Input, Output and Feature items add their bits to a per-kind, per-report-ID total
 * and count caps and data indices; collections track depth and take their usage from the first
 * one. After the last item, finish() turns the totals into byte lengths; any malformed input stops
 * parsing with an error text instead.
 */
#include "platform/HidReportDescriptor.h"

#include <QList>

#include <algorithm>

namespace velor {

namespace {

// Item types and tags of the short item prefix (tag << 4 | type << 2 | size code).
enum ItemType { Main = 0, Global = 1, Local = 2, Reserved = 3 };

enum MainTag { Input = 0x8, Output = 0x9, Collection = 0xA, Feature = 0xB, EndCollection = 0xC };
enum GlobalTag { UsagePage = 0x0, ReportSize = 0x7, ReportId = 0x8, ReportCount = 0x9, Push = 0xA, Pop = 0xB };
enum LocalTag { Usage = 0x0, UsageMinimum = 0x1, UsageMaximum = 0x2 };

// A long item is this prefix, a data-size byte and a tag byte, followed by that many data bytes.
constexpr quint8 kLongItemPrefix = 0xFE;
// Bounds the Push stack so a descriptor cannot make it grow without limit.
constexpr int kMaxGlobalStack = 16;
// A report's byte length, report ID byte included, is a 16-bit figure.
constexpr quint64 kMaxReportBits = quint64(0xFFFF - 1) * 8;

// The current global items; Push copies it onto the stack and Pop restores the last copy.
struct GlobalState {
    quint32 usagePage = 0;
    quint32 reportSize = 0;
    quint32 reportCount = 0;
    quint32 reportId = 0;
};

// Usages gathered since the last main item; mainItem resets it after every main item.
struct LocalState {
    int entries = 0;          // single usages and ranges, as the caps count them
    quint64 usages = 0;       // usages they cover
    bool firstSet = false;
    quint32 firstUsage = 0;   // first usage, with its page when given as 32 bits
    bool firstExtended = false;
    bool haveMinimum = false;
    quint32 minimum = 0;
};

// Clamps at 0xFFFF instead of wrapping: 0xFFF0 plus 0x20 gives 0xFFFF.
void addSaturated(quint16 &field, quint64 amount)
{
    field = quint16(std::min<quint64>(quint64(field) + amount, 0xFFFF));
}

} // namespace

class DescriptorParser {
public:
    explicit DescriptorParser(HidReportDescriptor &out) : r(out) {}

    bool run(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return fail(QStringLiteral("empty descriptor"));
        const auto *data = reinterpret_cast<const quint8 *>(bytes.constData());
        const qsizetype size = bytes.size();
        qsizetype pos = 0;
        while (pos < size) {
            const quint8 prefix = data[pos];
            if (prefix == kLongItemPrefix) {
                // Long items carry no meaning we use: skip them whole.
                if (pos + 3 > size)
                    return fail(QStringLiteral("truncated long item at offset %1").arg(pos));
                const qsizetype length = data[pos + 1];
                if (pos + 3 + length > size)
                    return fail(QStringLiteral("truncated long item at offset %1").arg(pos));
                pos += 3 + length;
                continue;
            }
            // Prefix 0x95 decodes as size code 1 (one data byte), type 1 (Global) and tag 9
            // (ReportCount); size code 3 means four data bytes.
            const int sizeCode = prefix & 0x3;
            const qsizetype length = sizeCode == 3 ? 4 : sizeCode;
            const int type = (prefix >> 2) & 0x3;
            const int tag = prefix >> 4;
            if (pos + 1 + length > size)
                return fail(QStringLiteral("truncated item at offset %1").arg(pos));
            quint32 value = 0;
            // Data bytes are little-endian and zero-extended, so a one-byte 0xFF reads as 255.
            for (qsizetype i = 0; i < length; ++i)
                value |= quint32(data[pos + 1 + i]) << (8 * i);
            const qsizetype at = pos;
            pos += 1 + length;

            bool ok = true;
            switch (type) {
            case Main: ok = mainItem(tag, value, at); break;
            case Global: ok = globalItem(tag, value, length, at); break;
            case Local: localItem(tag, value, length); break;
            default: return fail(QStringLiteral("reserved item type at offset %1").arg(at));
            }
            if (!ok)
                return false;
        }
        // Every collection must be closed, and at least one must have been opened.
        if (depth != 0)
            return fail(QStringLiteral("collection not closed"));
        if (!sawCollection)
            return fail(QStringLiteral("no top-level collection"));
        finish();
        return true;
    }

    QString error;

private:
    HidReportDescriptor &r;
    GlobalState global;
    QList<GlobalState> stack;
    LocalState local;
    int depth = 0;
    bool sawCollection = false;

    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    bool mainItem(int tag, quint32 flags, qsizetype at)
    {
        switch (tag) {
        case Input:
        case Output:
        case Feature:
            if (!dataItem(tag, flags, at))
                return false;
            break;
        case Collection:
            // Only the first top-level collection sets the usage; a four-byte usage carries its
            // own page in the high 16 bits, otherwise the current Usage Page applies.
            if (depth == 0 && !sawCollection) {
                sawCollection = true;
                HidCapabilities &caps = r.m_caps;
                if (local.firstExtended) {
                    caps.usagePage = quint16(local.firstUsage >> 16);
                    caps.usage = quint16(local.firstUsage & 0xFFFF);
                } else {
                    caps.usagePage = quint16(global.usagePage);
                    caps.usage = quint16(local.firstSet ? local.firstUsage : 0);
                }
            }
            ++depth;
            // Nested collections count as link collection nodes too.
            addSaturated(r.m_caps.numberLinkCollectionNodes, 1);
            break;
        case EndCollection:
            if (depth == 0)
                return fail(QStringLiteral("end of collection without a collection at offset %1").arg(at));
            --depth;
            break;
        default:
            return fail(QStringLiteral("unknown main item at offset %1").arg(at));
        }
        local = LocalState();
        return true;
    }

    bool dataItem(int tag, quint32 flags, qsizetype at)
    {
        // Both factors are 32-bit, so their product always fits in 64 bits.
        const quint64 bits = quint64(global.reportSize) * global.reportCount;
        const int kind = tag == Input ? int(HidReportDescriptor::Kind::Input)
                       : tag == Output ? int(HidReportDescriptor::Kind::Output)
                                       : int(HidReportDescriptor::Kind::Feature);
        quint64 &total = r.m_bits[kind * 256 + int(global.reportId)];
        // Testing bits alone first keeps total + bits from overflowing; total itself never exceeds
        // the limit.
        if (bits > kMaxReportBits || total + bits > kMaxReportBits)
            return fail(QStringLiteral("report too long at offset %1").arg(at));
        total += bits;

        // Constant items are padding: their bits still lengthen the report but add no caps.
        const bool constant = flags & 0x1;
        if (constant || global.reportCount == 0 || global.reportSize == 0)
            return true; // padding: no caps

        const bool variable = flags & 0x2;
        // Array items, and variables one bit wide, count as button caps; wider variables count as
        // value caps.
        const bool button = !variable || global.reportSize == 1;
        const quint64 caps = std::max(local.entries, 1);
        // A variable item covers at most one index per field: 3 usages with count 8 give 3. An
        // array covers every usage it lists: a range 1 to 101 gives 101.
        const quint64 indices = variable ? std::max<quint64>(1, std::min<quint64>(local.usages, global.reportCount))
                                         : std::max<quint64>(1, local.usages);
        HidCapabilities &c = r.m_caps;
        quint16 *buttonCaps = tag == Input ? &c.numberInputButtonCaps : tag == Output ? &c.numberOutputButtonCaps : &c.numberFeatureButtonCaps;
        quint16 *valueCaps = tag == Input ? &c.numberInputValueCaps : tag == Output ? &c.numberOutputValueCaps : &c.numberFeatureValueCaps;
        quint16 *dataIndices = tag == Input ? &c.numberInputDataIndices : tag == Output ? &c.numberOutputDataIndices : &c.numberFeatureDataIndices;
        addSaturated(button ? *buttonCaps : *valueCaps, caps);
        addSaturated(*dataIndices, indices);
        return true;
    }

    bool globalItem(int tag, quint32 value, qsizetype length, qsizetype at)
    {
        switch (tag) {
        case UsagePage: global.usagePage = value & 0xFFFF; break;
        case ReportSize: global.reportSize = value; break;
        case ReportCount: global.reportCount = value; break;
        case ReportId:
            // A report ID must have data and be 1 to 255, so it fits the map key's 256 slots per
            // kind.
            if (length == 0 || value == 0 || value > 0xFF)
                return fail(QStringLiteral("invalid report ID at offset %1").arg(at));
            global.reportId = value;
            r.m_usesReportIds = true;
            break;
        case Push:
            if (stack.size() >= kMaxGlobalStack)
                return fail(QStringLiteral("too many pushes at offset %1").arg(at));
            stack.append(global);
            break;
        case Pop:
            if (stack.isEmpty())
                return fail(QStringLiteral("pop without push at offset %1").arg(at));
            global = stack.takeLast();
            break;
        // Logical and physical ranges and units do not change sizes or counts, so they are
        // skipped.
        default: break; // logical/physical ranges, units: not needed for sizes
        }
        return true;
    }

    void localItem(int tag, quint32 value, qsizetype length)
    {
        switch (tag) {
        case Usage:
            noteFirst(value, length == 4);
            ++local.entries;
            local.usages += 1;
            break;
        case UsageMinimum:
            noteFirst(value, length == 4);
            local.haveMinimum = true;
            local.minimum = value;
            break;
        case UsageMaximum:
            // A maximum with no minimum before it is ignored; minimum 1, maximum 8 adds one entry
            // covering 8 usages, and a reversed range counts as one usage.
            if (local.haveMinimum) {
                const quint32 lo = local.minimum & 0xFFFF;
                const quint32 hi = value & 0xFFFF;
                ++local.entries;
                local.usages += hi >= lo ? hi - lo + 1 : 1;
                local.haveMinimum = false;
            }
            break;
        default: break;
        }
    }

    // Keeps only the first Usage or Usage Minimum since the last main item.
    void noteFirst(quint32 value, bool extended)
    {
        if (local.firstSet)
            return;
        local.firstSet = true;
        local.firstUsage = value;
        local.firstExtended = extended;
    }

    void finish()
    {
        // Longest report of each kind; the report ID byte counts even when the device has none.
        HidCapabilities &c = r.m_caps;
        for (auto it = r.m_bits.cbegin(); it != r.m_bits.cend(); ++it) {
            const int kind = it.key() / 256;
            // Rounds the bits up to bytes and adds the report ID byte: 20 bits give 4 bytes. The
            // bit limit keeps this within 0xFFFF.
            const quint16 bytes = quint16((it.value() + 7) / 8 + 1);
            quint16 &field = kind == int(HidReportDescriptor::Kind::Input) ? c.inputReportByteLength
                           : kind == int(HidReportDescriptor::Kind::Output) ? c.outputReportByteLength
                                                                            : c.featureReportByteLength;
            // Each kind keeps the longest of its reports across all report IDs.
            field = std::max(field, bytes);
        }
    }
};

HidReportDescriptor HidReportDescriptor::parse(const QByteArray &descriptor)
{
    HidReportDescriptor result;
    DescriptorParser parser(result);
    // On failure a fresh object is returned, so it carries only the error and no partial counts or
    // lengths.
    if (!parser.run(descriptor)) {
        HidReportDescriptor failed;
        failed.m_error = parser.error;
        return failed;
    }
    return result;
}

quint64 HidReportDescriptor::reportBits(Kind kind, quint8 reportId) const
{
    // A kind and report ID with no data items read as 0.
    return m_bits.value(int(kind) * 256 + reportId, 0);
}

} // namespace velor
