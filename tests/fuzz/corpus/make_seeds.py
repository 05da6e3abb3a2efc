#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: one small file per example of the byte formats the
program reads (display frames and replies, the 24-byte configuration record as report data,
HID report descriptors, EEPROM files). Run it from anywhere; it rewrites the folders beside it.
fuzz_config_file's seeds are configuration files as velor-cli reads them from velor-sim's display
(`velor-cli read --hid SOCKET -o factory_display.cfg`), with hand-damaged variants; this script
leaves that folder alone."""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
STX, ETX, ENQ = b"\x02", b"\x03", b"\x05"

# ZOR, protocol 1, address 1, replies allowed, RS 232, 9600 baud 8N1, power-on screens, formats.
FACTORY = bytes([0x5A, 0x4F, 0x52, 1, 1, 1, 1, 3, 1, 0, 0, 1, 1, 1, 1, 1, 37, 31, 3, 33, 0, 0, 0, 1])


def record(address=1):
    r = bytearray(FACTORY)
    r[4] = address
    return bytes(r)


def write(fuzzer, name, data):
    folder = HERE / fuzzer
    folder.mkdir(exist_ok=True)
    (folder / name).write_bytes(data)


# --- fuzz_config_record: the data bytes of one input report --------------------------------
write("fuzz_config_record", "factory_record", FACTORY)
write("fuzz_config_record", "blank_eeprom", bytes([0xFF] * 24))
write("fuzz_config_record", "no_signature", bytes([0x11] + [0] * 23))
write("fuzz_config_record", "full_report", FACTORY + bytes(40))
out_of_range = bytearray(FACTORY)
out_of_range[7] = 9  # a speed past the last entry of its list
write("fuzz_config_record", "speed_out_of_range", bytes(out_of_range))
temperature = bytearray(FACTORY)
temperature[20:22] = b"\xFF\xD0"  # -3 degrees in 1/16 steps, high byte first
write("fuzz_config_record", "negative_correction", bytes(temperature))

# --- fuzz_hid_descriptor: report descriptors ------------------------------------------------
vendor64 = bytes([0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                  0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0])
write("fuzz_hid_descriptor", "vendor_64_in_out", vendor64)
write("fuzz_hid_descriptor", "vendor_64_report_id_1",
      vendor64[:7] + bytes([0x85, 0x01]) + vendor64[7:])
write("fuzz_hid_descriptor", "vendor_feature_8",
      vendor64[:7] + bytes([0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x09, 0x02, 0xB1, 0x02, 0xC0]))
keyboard_header = bytes([0x05, 0x01, 0x09, 0x06, 0xA1, 0x01])
keyboard_items = bytes([
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,
    0xC0])
write("fuzz_hid_descriptor", "boot_keyboard", keyboard_header + keyboard_items)

# --- fuzz_sim_display: a record, then pieces tagged with where they go ----------------------
# Tag byte: low two bits 0 serial, 1 TCP, 2 HID report, 3 key; length = 1 + (tag >> 2).
def piece(kind, data):
    assert 1 <= len(data) <= 64
    return bytes([((len(data) - 1) << 2) | kind]) + data


def frame(address, body):
    return address + STX + body + ETX


serial, tcp, hid = 0, 1, 2
write("fuzz_sim_display", "record_alone", FACTORY)
write("fuzz_sim_display", "text_at_position", FACTORY + piece(serial, frame(b"01", b"01AB")))
write("fuzz_sim_display", "blinking_text_tcp", FACTORY + piece(tcp, frame(b"01", b"00" + ENQ + b"ABC" + ENQ)))
# The blue LED blinking at address 07: the seven bytes 30 37 02 09 33 32 03.
write("fuzz_sim_display", "blue_led_blinking_07", record(7) + piece(serial, b"\x30\x37\x02\x09\x33\x32\x03"))
write("fuzz_sim_display", "clear_formats_save",
      FACTORY + b"".join(piece(serial, frame(b"01", bytes([c]))) for c in (0x07, 0x11, 0x12, 0x13, 0x14, 0x0D)))
write("fuzz_sim_display", "key_query_pressed",
      FACTORY + bytes([3 | 4]) + piece(serial, frame(b"01", b"\x0B1")))
write("fuzz_sim_display", "repeat_test_frame", FACTORY + piece(serial, frame(b"00", b"00123456789012345678901234567890")))
write("fuzz_sim_display", "hid_read_record", FACTORY + piece(hid, b"\x11"))
write("fuzz_sim_display", "hid_write_record", FACTORY + piece(hid, b"\x10" + record(33)))
write("fuzz_sim_display", "hid_reset", FACTORY + piece(hid, b"\x45"))
# Byte 1 of a text report counts the bytes used, itself and the command included.
chunk = frame(b"01", b"01HID")
write("fuzz_sim_display", "hid_text_chunk", FACTORY + piece(hid, b"\x05" + bytes([2 + len(chunk)]) + chunk))
# An EEPROM file with a saved power-on screen of two cells, "AB", not blinking.
write("fuzz_sim_display", "eeprom_with_saved_screen",
      FACTORY + b"SCRN" + bytes([1, 1, 0, 1, 2, 0, 0, 2]) + b"AB" + bytes([0, 0]))

# --- fuzz_console_reply_parser: received byte streams ----------------------------------------
write("fuzz_console_reply_parser", "ack_01", b"01" + STX + b"\x06" + ETX)
write("fuzz_console_reply_parser", "nak_01", b"01" + STX + b"\x15" + ETX)
write("fuzz_console_reply_parser", "key_codes_usb", b"".join(b"01" + STX + bytes([c]) + ETX for c in (0x1A, 0x1D, 0x1E)))
write("fuzz_console_reply_parser", "noise_then_reply", b"x\x00\xff01" + STX + b"\x06" + ETX + b"0")
write("fuzz_console_reply_parser", "truncated_replies", b"01" + STX + b"01" + STX + b"\x06" + ETX + b"99" + STX)

# --- fuzz_console_button_file: button files (Windows-1252, CR LF) ---------------------------
DEFAULTS = ["APPEL", "ABCDE12345", "98765ABCDE12345", "DÉFAUT CLIMATISEUR20",
            "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD",
            "0000000000111111111122222222223333333333AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD",
            "01234567890123456789", "Il y en a 15 là", "20 caractères azerty",
            "AAAAAAAAAABBBBBBBBBBCCCCCCCCCCDDDDDDDDDD12345", "Z O R"]
write("fuzz_console_button_file", "defaults", b"".join(c.encode("cp1252") + b"\r\n" for c in DEFAULTS))
write("fuzz_console_button_file", "five_lines", b"".join(c.encode("cp1252") + b"\r\n" for c in DEFAULTS[:5]))
write("fuzz_console_button_file", "lone_lf_and_cr", b"A\nB\rC\r\n" * 4)
write("fuzz_console_button_file", "empty_third_line", b"A\r\nB\r\n\r\n" + b"D\r\n" * 8)
