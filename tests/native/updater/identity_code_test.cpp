// The identity code of the mismatch screen: table numbers, "N", "No" and the
// shifted form, five segments joined by "-", every field read within its
// width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "updater/failures/plain/identity_code.h"

namespace {

// Fills a fixed-width field as a record holds it. Shorter text is followed by zeros; text as long
// as the field or longer is cut to its width and leaves no terminator.
void Put(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}
// Takes the width from the array itself, so a call cannot pass the wrong size for a field.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    Put(field, N, text);
}

const char* kModelCoded37 = "TW350";

TEST(IdentityCode, TheTwoWorkedExamples) {
    // The expected codes below rest on this entry, so a reordered table stops the test here with a
    // clear message.
    ASSERT_STREQ(kModelIds[5].id, kModelCoded37);
    ASSERT_STREQ(kModelIds[5].code, "37");

    // Starts all zero, so fields not filled below are empty; modelIds[2] is one, and gives the "N"
    // in the code.
    SessionRecord model{};
    Put(model.customerIds[0], kCustomerIds[6]);
    Put(model.modelIds[0], kModelCoded37);
    Put(model.modelIds[1], kModelCoded37);
    Put(model.modelIds[3], "ZZ9000");
    // Z+17, Z+29, 9+23, 0+41, 0+19, 0+37.
    EXPECT_EQ(IdentityCode(model, IdentityVariant::ModelId), "7-37-37-N-kwPYCU");

    SessionRecord customer{};
    Put(customer.customerIds[0], kCustomerIds[6]);
    Put(customer.customerIds[2], "XX NO CID YY");
    Put(customer.customerIds[3], kCustomerIds[11]);
    // In this variant the first customer id appears twice, as the leading segment and again as the
    // first of the four. The third shows that "NO CID" is found inside longer text.
    EXPECT_EQ(IdentityCode(customer, IdentityVariant::CustomerId), "7-7-N-No-12");
}

TEST(IdentityCode, SegmentRules) {
    // Longer than either limit and in neither table, so it shows how many characters of an unknown
    // id are shifted. ShiftText works in place, hence the separate copies below.
    const std::string unknown20 = "QRSTUVWXYZQRSTUVWXYZ";
    std::string shifted8 = unknown20.substr(0, 8);
    ShiftText(shifted8.data(), shifted8.size());
    std::string shifted16 = unknown20.substr(0, 16);
    ShiftText(shifted16.data(), shifted16.size());
    std::string shiftedLowerNoCid = "no cid";
    ShiftText(shiftedLowerNoCid.data(), shiftedLowerNoCid.size());

    // The flag model picks the function to call; last says that the segment ends the code and
    // takes no "-" after it.
    struct Case {
        const char* what;
        bool model;
        std::string id;
        bool last;
        std::string expected;
    } cases[] = {
        {"first table entry", false, kCustomerIds[0], false, "1-"},
        {"last table entry", false, kCustomerIds[72], true, "73"},
        {"other letter case", false, "twkoc107", false, "7-"},
        {"empty", false, "", false, "N-"},
        {"empty, last", false, "", true, "N"},
        {"NO CID", false, "NO CID", false, "No-"},
        {"NO CID inside, last", false, "A NO CIDB", true, "No"},
        {"no cid in small letters is shifted", false, "no cid", true, shiftedLowerNoCid},
        {"unknown customer id: first 8 shifted", false, unknown20, false, shifted8 + "-"},
        {"unknown customer id, last", false, unknown20, true, shifted8},
        {"model in other letter case", true, "tw220a", false, "18-"},
        {"model code keeps its leading 0", true, "TW200", true, "05"},
        {"empty model", true, "", true, "N"},
        {"NO CID means nothing for a model", true, "NO CID", true,
         [] {
             std::string s = "NO CID";
             ShiftText(s.data(), s.size());
             return s;
         }()},
        {"unknown model: up to 16 shifted", true, unknown20.substr(0, 16), false, shifted16 + "-"},
        {"a table entry with more behind it is not that entry", true, "TW2000", true,
         [] {
             std::string s = "TW2000";
             ShiftText(s.data(), s.size());
             return s;
         }()},
    };
    // Together the cases fix the order of the rules: table entries match in any letter case but
    // only as a whole, while "NO CID" must be in capitals and counts for customer ids alone. What
    // is left is shifted.
    for (const Case& c : cases) {
        std::string segment = c.model ? CodeModelId(c.id, c.last) : CodeCustomerId(c.id, c.last);
        EXPECT_EQ(segment, c.expected) << c.what;
        if (c.last) {
            EXPECT_NE(segment.back(), '-') << c.what;
        }
    }
}

TEST(IdentityCode, ShiftIsPositionalWrapsAndTouchesOnlyTheGivenLength) {
    // The length passed is 4, so the 'x' at index 4 lies just outside and must stay.
    char text[6] = {'\xFF', 'A', 'A', 'A', 'x', 0};
    ShiftText(text, 4);
    // The addition is modulo 256: the first step of the pattern is 17, as the worked example
    // shows, so 0xFF becomes 0x10.
    EXPECT_EQ(static_cast<uint8_t>(text[0]), static_cast<uint8_t>(0xFF + kShiftPattern[0]));  // wraps
    EXPECT_EQ(text[1], 'A' + kShiftPattern[1]);
    EXPECT_EQ(text[3], 'A' + kShiftPattern[3]);
    EXPECT_NE(text[1], text[2]);  // same character, different position
    EXPECT_EQ(text[4], 'x');
}

TEST(IdentityCode, PrintableIdentifiersNeverShiftIntoSeparatorsOrTerminators) {
    for (size_t i = 0; i < kShiftPatternLength; ++i) {
        for (int c = 0x20; c <= 0x7E; ++c) {
            char ch = static_cast<char>(c);
            char padded[kShiftPatternLength] = {};
            // The whole buffer gets the character, but each round checks position i alone; the two
            // loops together cover every printable character at every position of the pattern.
            std::memset(padded, ch, sizeof padded);
            ShiftText(padded, sizeof padded);
            EXPECT_NE(padded[i], '-') << i << " " << c;
            EXPECT_NE(padded[i], '\0') << i << " " << c;
            EXPECT_NE(padded[i], kShiftedStandIn) << i << " " << c;
        }
    }
}

// A byte that the shift turns into a terminator or a "-" would cut the code
// at it or split its segment; whatever the bytes, every segment keeps its
// length and the code its five segments.
TEST(IdentityCode, BytesThatShiftIntoTerminatorOrSeparatorKeepTheirPlace) {
    // The function gives the byte that the shift at that position turns into the unwanted value.
    // With a step of 17, 256 - 17 = 239 wraps to 0, and 45 - 17 = 28 becomes 45, the "-".
    struct Case {
        const char* what;
        bool model;
        uint8_t (*byteAt)(size_t position);  // the byte put at the position under test
    } cases[] = {
        {"customer id, shifts into a terminator", false,
         [](size_t i) { return static_cast<uint8_t>(256 - kShiftPattern[i]); }},
        {"customer id, shifts into a separator", false,
         [](size_t i) { return static_cast<uint8_t>('-' - kShiftPattern[i]); }},
        {"model id, shifts into a terminator", true,
         [](size_t i) { return static_cast<uint8_t>(256 - kShiftPattern[i]); }},
        {"model id, shifts into a separator", true,
         [](size_t i) { return static_cast<uint8_t>('-' - kShiftPattern[i]); }},
    };
    for (const Case& c : cases) {
        const size_t length = c.model ? kShiftedModelChars : kShiftedCustomerChars;
        // Each position has its own step in the pattern, so the byte is worked out and tried at
        // each one that can be shifted.
        for (size_t i = 0; i < length; ++i) {
            SCOPED_TRACE(std::string(c.what) + ", position " + std::to_string(i));
            std::string id(length, 'Q');
            id[i] = static_cast<char>(c.byteAt(i));
            std::string expected = id;
            ShiftText(expected.data(), expected.size());
            // Set by hand so that the expected text does not depend on what ShiftText leaves at
            // this position; its neighbours must be shifted as usual.
            expected[i] = kShiftedStandIn;
            EXPECT_EQ(c.model ? CodeModelId(id, true) : CodeCustomerId(id, true), expected);
        }
    }

    // The customer identifier that starts with 0xEF used to give an empty code.
    SessionRecord record{};
    Put(record.customerIds[0], "\xEFXYZ");
    // Sixteen bytes of 0xEF, of which the first shifts to 0. The checks below count length and
    // separators, so they hold whatever the other positions become.
    Put(record.modelIds[0], std::string(16, static_cast<char>(256 - kShiftPattern[0])));
    Put(record.modelIds[3], kModelCoded37);
    std::string first = "\xEFXYZ";
    ShiftText(first.data(), first.size());
    first[0] = kShiftedStandIn;
    std::string code = IdentityCode(record, IdentityVariant::ModelId);
    EXPECT_EQ(code.substr(0, 5), first + "-");
    // Four characters and "-", sixteen and "-", "N-" twice for the empty model ids, and "37": 28
    // in all.
    EXPECT_EQ(code.size(), 5 + 17 + 2 + 2 + 2) << code;
    EXPECT_EQ(std::count(code.begin(), code.end(), '-'), 4) << code;
    EXPECT_EQ(code.find('\0'), std::string::npos);
}

TEST(IdentityCode, TablesHaveTheirSizesAndDistinctEntries) {
    std::set<std::string> customers;
    for (const char* id : kCustomerIds) {
        // Compared in capitals because the lookup ignores letter case: two entries that differ in
        // case alone would be one and the same to it.
        std::string upper(id);
        EXPECT_EQ(upper.size(), kCustomerIdLength) << id;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        customers.insert(upper);
    }
    // A set drops duplicates, so equal sizes mean that every entry is distinct.
    EXPECT_EQ(customers.size(), kCustomerIdCount);
    std::set<std::string> models, codes;
    for (const ModelIdEntry& entry : kModelIds) {
        std::string id(entry.id);
        EXPECT_GE(id.size(), 4u) << id;
        EXPECT_LE(id.size(), 6u) << id;
        for (char& ch : id) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        models.insert(id);
        std::string code(entry.code);
        // Two digits each, a leading 0 included, as in "05"; a code is text and not a number.
        EXPECT_TRUE(code.size() == 2 && std::isdigit(code[0]) && std::isdigit(code[1])) << code;
        codes.insert(code);
    }
    EXPECT_EQ(models.size(), kModelIdCount);
    EXPECT_EQ(codes.size(), kModelIdCount);
}

TEST(IdentityCode, FieldsFilledToTheirLastByteStayWithinTheirWidth) {
    SessionRecord record;
    // Every field then runs straight into the next one, so code that looked for a terminator would
    // read past its field and make a longer or different segment.
    std::memset(&record, 'A', sizeof record);  // no terminator anywhere
    std::string customer8(8, 'A');
    ShiftText(customer8.data(), customer8.size());
    std::string model16(16, 'A');
    ShiftText(model16.data(), model16.size());

    std::string model = IdentityCode(record, IdentityVariant::ModelId);
    EXPECT_EQ(model, customer8 + "-" + model16 + "-" + model16 + "-" + model16 + "-" + model16);
    // One customer segment of 8, four model segments of 16 and four separators: 8 + 64 + 4 = 76.
    EXPECT_EQ(model.size(), 76u);  // the longest code the rules make
    std::string customer = IdentityCode(record, IdentityVariant::CustomerId);
    EXPECT_EQ(customer, customer8 + "-" + customer8 + "-" + customer8 + "-" + customer8 + "-" + customer8);
}

TEST(IdentityCode, ModelVariantWinsOverCustomerVariant) {
    // The first argument stands for the model and decides whenever it is set; the second counts
    // only when the first is 0.
    EXPECT_EQ(VariantFor(1, 1), IdentityVariant::ModelId);
    EXPECT_EQ(VariantFor(0, 1), IdentityVariant::CustomerId);
    EXPECT_EQ(VariantFor(0, 0), IdentityVariant::Neither);
}

}  // namespace
