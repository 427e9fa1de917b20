// contracts/README.md states the record layouts for the makers of the
// outside libraries; its tables must say what the headers compile to. Each
// table is read from the page and compared, row by row, with offsetof and
// sizeof of the header's records.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "contracts/kob_library.h"
#include "contracts/kob_operations.h"
#include "contracts/text_table_slots.h"
#include "contracts/ui_library.h"

namespace {

struct Row {
    size_t first = 0;   // offset, or index for the picture set
    size_t second = 0;  // bytes; unused for the picture set
    std::string name;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.first << " " << row.second << " " << row.name;
}

std::string Page() {
    std::ifstream in(CONTRACTS_README);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows of the table between "<!-- Name: ..." and "<!-- end -->": lines
// "| offset | bytes | `name` | ..." (numbers 2) or "| index | `name` | ..."
// (numbers 1).
std::vector<Row> TableRows(const std::string& page, const std::string& name, int numbers) {
    std::vector<Row> rows;
    size_t start = page.find("<!-- " + name + ":");
    if (start == std::string::npos) return rows;
    size_t end = page.find("<!-- end -->", start);
    std::istringstream lines(page.substr(start, end - start));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        for (std::string cell; std::getline(parts, cell, '|');) {
            size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
        }
        if (cells.size() < static_cast<size_t>(numbers + 1) || cells[0].empty() ||
            cells[0].find_first_not_of("0123456789") != std::string::npos) {
            continue;  // the heading and its rule
        }
        Row row;
        row.first = std::stoul(cells[0]);
        if (numbers == 2) row.second = std::stoul(cells[1]);
        std::string field = cells[static_cast<size_t>(numbers)];
        if (field.size() >= 2 && field.front() == '`' && field.back() == '`') field = field.substr(1, field.size() - 2);
        row.name = field;
        rows.push_back(row);
    }
    return rows;
}

// Each row follows the one before without a gap, and the last ends at the
// record's end: a field added to the header and not to this test fails here.
void ExpectContiguous(const std::vector<Row>& rows, size_t recordSize) {
    size_t next = 0;
    for (const Row& row : rows) {
        EXPECT_EQ(row.first, next) << row;
        next = row.first + row.second;
    }
    EXPECT_EQ(next, recordSize);
}

TEST(ContractsReadme, SessionRecordTableMatchesTheHeader) {
    std::vector<Row> expected;
    auto add = [&](const std::string& name, size_t offset, size_t size) { expected.push_back({offset, size, name}); };
#define X(member, count)                                                                                \
    for (size_t i = 0; i < (count); ++i) {                                                              \
        const size_t width = sizeof(SessionRecord::member) / (count);                                   \
        add((count) == 1 ? std::string(#member) : std::string(#member) + "[" + std::to_string(i) + "]", \
            offsetof(SessionRecord, member) + i * width, width);                                        \
    }
    SESSION_RECORD_FIELDS(X)
#undef X
    ExpectContiguous(expected, sizeof(SessionRecord));

    EXPECT_EQ(TableRows(Page(), "SessionRecord", 2), expected);
}

TEST(ContractsReadme, TextTableMatchesTheHeader) {
    std::vector<Row> expected;
#define X(slot) expected.push_back({offsetof(TextTable, slot), sizeof(TextTable::slot), #slot});
    TEXT_TABLE_SLOTS(X)
#undef X
    ExpectContiguous(expected, sizeof(TextTable));

    std::vector<Row> documented = TableRows(Page(), "TextTable", 2);
    ASSERT_EQ(documented.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(documented[i], expected[i]) << "row " << i + 1;
}

TEST(ContractsReadme, PictureSetTableMatchesTheHeader) {
    std::vector<Row> expected;
#define X(entry) expected.push_back({offsetof(PictureSet, entry) / sizeof(PictureHandle), 0, #entry});
    // clang-format off
    X(pictureRecoveryRetry1) X(pictureMain) X(pictureSecondary) X(pictureCeStage) X(pictureExtendedStage)
    X(pictureRadioStage) X(pictureRecoveryStep2) X(pictureRecoveryRetry2) X(pictureRecoveryFailed)
#undef X
    ASSERT_EQ(expected.size() * sizeof(PictureHandle), sizeof(PictureSet));
    // clang-format on
    EXPECT_EQ(TableRows(Page(), "PictureSet", 1), expected);
}

// Every operation of the list, in its order, and nothing else: in the row
// of exports and in the table of what each operation does (a row there may
// name several, "`UpdateRadio`, `UpdateExtended`, `UpdateCE`").
TEST(ContractsReadme, OperationsFollowTheList) {
    std::vector<std::string> expected;
#define X(name, shape, parameters, arguments) expected.push_back(#name);
    KOB_OPERATIONS(X)
#undef X
    const std::string page = Page();
    auto namesIn = [](const std::string& cell) {
        std::vector<std::string> names;
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            names.push_back(cell.substr(open + 1, close - open - 1));
            open = close + 1;
        }
        return names;
    };
    auto cellsOf = [](const std::string& line) {
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        for (std::string cell; std::getline(parts, cell, '|');) cells.push_back(cell);
        return cells;
    };

    std::vector<std::string> exported;
    std::vector<std::string> described;
    std::istringstream lines(page);
    bool inKobSection = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `KOB.dll` |", 0) == 0) exported = namesIn(cellsOf(line)[1]);
        if (line.rfind("## ", 0) == 0) inKobSection = line.find("`KOB.dll`") != std::string::npos;
        if (line.rfind("### ", 0) == 0) inKobSection = false;
        if (inKobSection && line.rfind("| `", 0) == 0) {
            for (const std::string& name : namesIn(cellsOf(line)[0])) described.push_back(name);
        }
    }
    EXPECT_EQ(exported, expected);
    EXPECT_EQ(described, expected);
}

}  // namespace
