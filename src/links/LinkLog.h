#pragma once

#include <QLoggingCategory>

namespace velor {
// Link opens, failures and losses with their system reasons.
Q_DECLARE_LOGGING_CATEGORY(lcLinks)
} // namespace velor
