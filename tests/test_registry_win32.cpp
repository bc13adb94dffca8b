// The per-user registry on Windows: the cases every platform shares, run
// under a key of each test's own, and values under HKEY_CURRENT_USER as the
// system stores them, their forms, the names it refuses and values a person
// edited by hand.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "host/registry.h"
#include "registry_cases.h"
#include "simhost/fileio/fileio.h"
#include "platform/win32/wide_text.h"

using registry_cases::Bits;
using registry_cases::FloatCase;
using registry_cases::GetFloat;
using registry_cases::GetInt;
using registry_cases::IntCase;
using registry_cases::kFloatCases;
using registry_cases::kIntCases;
using registry_cases::SetFloat;
using registry_cases::SetInt;
using ::testing::HasSubstr;
using ui::win32::Widen;

namespace {

// A value as the system holds it.
struct RawValue {
    // Set only once both reads in ReadRaw have succeeded; after a failed read the type and bytes
    // may be partly filled and mean nothing.
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;

    // Gives 0 for a value that isn't exactly four bytes long, so a result of 0 alone does not tell
    // a stored zero from a malformed value.
    DWORD Dword() const {
        DWORD value = 0;
        if (bytes.size() == sizeof value)
            std::copy(bytes.begin(), bytes.end(), reinterpret_cast<BYTE*>(&value));
        return value;
    }
    std::wstring Text() const {
        std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<BYTE*>(text.data()));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }
};

// Asks twice: first without a buffer to learn the size, then with one of that size. A missing key
// or value, or any other failure, comes back with exists false.
RawValue ReadRaw(const std::wstring& subKey, const std::wstring& name) {
    RawValue raw;
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &raw.type, nullptr, &size) != ERROR_SUCCESS) {
        return raw;
    }
    raw.bytes.resize(size);
    if (::RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                       &raw.type, raw.bytes.data(), &size) != ERROR_SUCCESS) {
        return raw;
    }
    // The second call writes back the count it really delivered, which for text can be less than
    // the first answer. Trimming to it makes bytes.size() the delivered size, which the test of
    // wrongly sized DWORDs compares.
    raw.bytes.resize(size);
    raw.exists = true;
    return raw;
}

bool KeyExists(const std::wstring& subKey) {
    HKEY key = nullptr;
    // Opening, unlike creating, leaves no key behind, so the probe cannot spoil a test that
    // expects nothing stored. Any failure to open counts as absence.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// A key that cannot be opened gives an empty list, the same as a key without subkeys.
std::vector<std::wstring> Subkeys(const std::wstring& subKey) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    // Key names are at most 255 characters long; one more is for the terminator.
    constexpr DWORD kMaxKeyName = 256;
    for (DWORD i = 0;; ++i) {
        wchar_t name[kMaxKeyName];
        // Reset on each pass: the call takes the buffer's capacity here and overwrites it with the
        // name's length. Left alone, a short name would shrink the room for the next one.
        DWORD length = kMaxKeyName;
        if (::RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    ::RegCloseKey(key);
    std::sort(names.begin(), names.end());
    return names;
}

// Writes straight to the system, past the host, and creates missing keys on the path. ASSERT_EQ
// returns only from this helper, so the calling test goes on after a failed create.
void WriteRaw(const std::wstring& subKey, const std::wstring& name, DWORD type, const void* data,
              DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // An expectation rather than an assertion, so that the key is still closed when the write
    // fails.
    EXPECT_EQ(::RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
}

// The size is in bytes and takes in the terminator: "2.5" is stored as (3 + 1) * 2 = 8 bytes.
void WriteRawText(const std::wstring& subKey, const std::wstring& name, const std::wstring& text) {
    WriteRaw(subKey, name, REG_SZ, text.c_str(),
             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Keys of the tests are siblings under Software, never children of one shared
// key: test programs run side by side, and one that removed a shared parent
// would take the others' sections with it.
constexpr const wchar_t* kTestKeyPrefix = L"Software\\Vibrel Host Test ";

// Each test keeps its sections under a key of its own, removed afterwards,
// and catches every report.
class RegistryTest : public registry_cases::RegistryRig {
protected:
    void SetUp() override {
        RegistryRig::SetUp();
        // The random number keeps programs running side by side apart; the test's name tells whose
        // key it is.
        root = std::wstring(kTestKeyPrefix) + std::to_wstring(std::random_device{}()) + L"-" +
               Widen(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
        simhost::SetRegistryKey(root);
    }

    void TearDown() override {
        RegistryRig::TearDown();
        simhost::SetRegistryKey(L"");
        ::RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, root.c_str());
    }

    // The system's registry keeps no copy in the process to forget.
    void Reload() override {}
    // SetUp deletes root and does not create it again, so the key comes into being only with a
    // first store.
    bool NothingStored() const override { return !KeyExists(root); }

    std::wstring Section(const std::wstring& name) const { return root + L"\\" + name; }

    std::wstring root;
};

}  // namespace

namespace registry_cases {
// Runs the shared typed cases with RegistryTest as their fixture, so its Reload and NothingStored
// answer for this platform. The macro looks up the suite's generated names unqualified, hence the
// reopened namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(Key, RegistryCases, RegistryTest);
}  // namespace registry_cases

namespace {

// This test stores below the real host key, so it must clear up its own section; TearDown removes
// only root.
TEST_F(RegistryTest, TheHostsKeyIsVibrelHostUnderSoftware) {
    simhost::SetRegistryKey(L"");
    EXPECT_EQ(simhost::GetRegistryKey(), L"Software\\Vibrel Host");
    EXPECT_EQ(std::wstring(simhost::kHostRegistryKey), L"Software\\Vibrel Host");

    // A section of its own, so that whatever else is kept there stays.
    const std::string section = "Test " + std::to_string(std::random_device{}());
    ASSERT_EQ(SetInt(section.c_str(), "answer", 42), 1);
    const std::wstring sectionKey = L"Software\\Vibrel Host\\" + Widen(section);
    const RawValue raw = ReadRaw(sectionKey, L"answer");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, sectionKey.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, sectionKey.c_str());
    // The checks use the copy read before the deletion, so a failed one cannot leave the section
    // behind.
    EXPECT_TRUE(raw.exists);
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(raw.Dword(), 42u);
}

TEST_F(RegistryTest, IntsAreDwordsAndReadBack) {
    for (const IntCase& c : kIntCases)
        ASSERT_EQ(SetInt("Ints", c.key, c.value), 1) << c.key;
    for (const IntCase& c : kIntCases) {
        const RawValue raw = ReadRaw(Section(L"Ints"), Widen(c.key));
        ASSERT_TRUE(raw.exists) << c.key;
        EXPECT_EQ(raw.type, static_cast<DWORD>(REG_DWORD)) << c.key;
        // Compared as bits, since the system's DWORD is unsigned: an int of -1 is stored as
        // 0xFFFFFFFF.
        EXPECT_EQ(raw.Dword(), std::bit_cast<DWORD>(c.value)) << c.key;
        EXPECT_EQ(GetInt("Ints", c.key, 7), c.value) << c.key;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(RegistryTest, FloatsAreShortestTextsThatReadBackBitForBit) {
    // What a person reads in the registry editor for some of the shared cases.
    const struct {
        const char* key;
        // Near 123456.79 neighbouring floats lie 1/128 apart, so two decimals are enough to single
        // out the value.
        const wchar_t* text;
    } texts[] = {
        {"tenth", L"0.1"},        {"gravity", L"980.665"}, {"large", L"123456.79"},
        {"negative zero", L"-0"}, {"one", L"1"},
    };
    for (const FloatCase& c : kFloatCases)
        ASSERT_EQ(SetFloat("Floats", c.key, c.value), 1) << c.key;
    for (const FloatCase& c : kFloatCases) {
        const RawValue raw = ReadRaw(Section(L"Floats"), Widen(c.key));
        ASSERT_TRUE(raw.exists) << c.key;
        EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ)) << c.key;
        // Plain equality would take -0 and 0 for the same value; comparing bits tells them apart.
        EXPECT_EQ(Bits(GetFloat("Floats", c.key, 7.0f)), Bits(c.value)) << c.key;
    }
    for (const auto& t : texts)
        EXPECT_EQ(ReadRaw(Section(L"Floats"), Widen(t.key)).Text(), t.text) << t.key;
    EXPECT_TRUE(messages.empty());
}

TEST_F(RegistryTest, EachSectionIsOneSubkeyOfTheHostsKey) {
    ASSERT_EQ(SetFloat("Vibrel HXT", "Gewicht", 2.5f), 1);
    ASSERT_EQ(SetInt("Vibrel HXT", "Anhaengung", 1), 1);
    ASSERT_EQ(SetInt("Other", "Anhaengung", 0), 1);

    EXPECT_EQ(Subkeys(root), (std::vector<std::wstring>{L"Other", L"Vibrel HXT"}));
    EXPECT_TRUE(Subkeys(Section(L"Vibrel HXT")).empty());
    EXPECT_TRUE(ReadRaw(Section(L"Vibrel HXT"), L"Gewicht").exists);
    EXPECT_FALSE(ReadRaw(Section(L"Other"), L"Gewicht").exists);
    // The same key name in two sections keeps two values, 1 and 0; a 7 would mean the lookup found
    // nothing.
    EXPECT_EQ(GetInt("Vibrel HXT", "Anhaengung", 7), 1);
    EXPECT_EQ(GetInt("Other", "Anhaengung", 7), 0);
}

TEST_F(RegistryTest, AStoredValueIsReplacedAndTheFormsDoNotMix) {
    ASSERT_EQ(SetFloat("S", "k", 1.5f), 1);
    ASSERT_EQ(SetFloat("S", "k", 2.5f), 1);
    EXPECT_EQ(GetFloat("S", "k", 0.0f), 2.5f);
    // The value is REG_SZ text at this point, so the int read falls back to its default 7, and the
    // last check shows that this brings no report.
    EXPECT_EQ(GetInt("S", "k", 7), 7) << "a float is no int";

    ASSERT_EQ(SetInt("S", "k", 3), 1);
    EXPECT_EQ(ReadRaw(Section(L"S"), L"k").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(GetInt("S", "k", 7), 3);
    EXPECT_EQ(GetFloat("S", "k", 7.0f), 7.0f) << "an int is no float";
    EXPECT_TRUE(messages.empty());
}

TEST_F(RegistryTest, NamesThatNameNoSingleValueAreRefused) {
    // 255 characters is the longest name the system takes for a key, so the two strings sit on
    // either side of the limit.
    const std::string longest(255, 's');
    const std::string tooLong(256, 's');
    const struct {
        // A backslash would name a nested key; \xff\xfe is not UTF-8, and caf\xc3 breaks off in
        // the middle of a two-byte character.
        const char* section;
        const char* key;
    } cases[] = {
        {nullptr, "k"},
        {"S", nullptr},
        {"", "k"},
        {"S", ""},
        {"Vibrel HXT\\deeper", "k"},
        {"\\", "k"},
        {"\xff\xfe", "k"},
        {"S", "caf\xc3"},
        {tooLong.c_str(), "k"},
    };
    for (const auto& c : cases) {
        const String section(c.section);
        const String key(c.key);
        EXPECT_EQ(SetLocalRegistryValue(section, key, 1), 0) << (c.section ? c.section : "null");
        EXPECT_EQ(SetLocalRegistryValue(section, key, 1.0f), 0);
        EXPECT_EQ(GetLocalRegistryValue(section, key, 7), 7);
        EXPECT_EQ(GetLocalRegistryValue(section, key, 7.0f), 7.0f);
    }
    // Has to come before the valid store below, which creates the root.
    EXPECT_FALSE(KeyExists(root)) << "a refused name created a key";

    // The longest section name the system allows is taken.
    ASSERT_EQ(SetInt(longest.c_str(), "k", 5), 1);
    EXPECT_EQ(GetInt(longest.c_str(), "k", 7), 5);
}

TEST_F(RegistryTest, NamesOutsideAsciiAreStoredAsTheirCharacters) {
    // The key is split before its final e because a hex escape takes every hex digit that follows,
    // and \x9fe would not fit in a char.
    ASSERT_EQ(SetFloat("D\xc3\xa4mpfung",
                       "Gr\xc3\xb6\xc3\x9f"
                       "e",
                       0.5f),
              1);
    // Names go in as UTF-8 and are kept as UTF-16: the two bytes C3 A4 become the single character
    // U+00E4.
    EXPECT_EQ(Subkeys(root), std::vector<std::wstring>{L"D\u00e4mpfung"});
    EXPECT_TRUE(ReadRaw(Section(L"D\u00e4mpfung"), L"Gr\u00f6\u00dfe").exists);
    EXPECT_EQ(GetFloat("D\xc3\xa4mpfung",
                       "Gr\xc3\xb6\xc3\x9f"
                       "e",
                       7.0f),
              0.5f);
}

TEST_F(RegistryTest, HandEditedFloatsAreReadWhenTheyAreNumbers) {
    WriteRawText(Section(L"S"), L"plain", L"2.5");
    WriteRawText(Section(L"S"), L"exponent", L"1e-3");
    EXPECT_EQ(GetFloat("S", "plain", 7.0f), 2.5f);
    EXPECT_EQ(GetFloat("S", "exponent", 7.0f), 0.001f);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RegistryTest, HandEditedFloatsThatAreNoNumberGiveTheDefaultWithAReport) {
    // Spaces, a decimal comma, hex and named non-numbers are refused; 1e40 is past the largest
    // float, about 3.4e38, and so is the 79-digit number.
    const wchar_t* const texts[] = {L"abc",
                                    L"",
                                    L" 1",
                                    L"1 ",
                                    L"nan",
                                    L"inf",
                                    L"1e40",
                                    L"0x10",
                                    L"1,5",
                                    L"\u00bd",
                                    L"12345678901234567890123456789"
                                    L"01234567890123456789012345678901234567890123456789"};
    for (const wchar_t* text : texts) {
        // Cleared on each pass, so the count of one below belongs to this text alone.
        messages.clear();
        WriteRawText(Section(L"S"), L"k", text);
        EXPECT_EQ(GetFloat("S", "k", 7.0f), 7.0f);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_THAT(messages[0], HasSubstr("holds no float"));
        EXPECT_THAT(messages[0], HasSubstr("\"k\""));
    }
}

TEST_F(RegistryTest, ValuesOfAnotherTypeGiveTheDefaultQuietly) {
    // Four bytes, the size of an int, so only the type can rule it out.
    const unsigned char binary[4] = {1, 2, 3, 4};
    const std::uint64_t qword = 5;
    WriteRaw(Section(L"S"), L"binary", REG_BINARY, binary, sizeof binary);
    WriteRaw(Section(L"S"), L"qword", REG_QWORD, &qword, sizeof qword);
    for (const char* key : {"binary", "qword"}) {
        EXPECT_EQ(GetInt("S", key, 7), 7) << key;
        EXPECT_EQ(GetFloat("S", key, 7.0f), 7.0f) << key;
    }
    EXPECT_TRUE(messages.empty());
}

// The system lets a DWORD value hold fewer or more than four bytes; such a
// value is no int.
TEST_F(RegistryTest, DwordsOfTheWrongSizeGiveTheDefaultQuietly) {
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const DWORD size : {0u, 1u, 2u, 3u, 5u, 8u}) {
        WriteRaw(Section(L"S"), L"k", REG_DWORD, bytes, size);
        // Makes sure the system kept the odd size, so the default below comes from the size and
        // not from a repaired value.
        ASSERT_EQ(ReadRaw(Section(L"S"), L"k").bytes.size(), size);
        EXPECT_EQ(GetInt("S", "k", 7), 7) << size << " bytes";
    }
    WriteRaw(Section(L"S"), L"k", REG_DWORD, bytes, 4);
    // The lowest byte comes first, so the bytes 1, 2, 3, 4 read as 0x04030201.
    EXPECT_EQ(GetInt("S", "k", 7), 0x04030201) << "four bytes are an int";
    // front() is reached only when the expectation fails, that is, when there is a message.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The system refuses to keep a lasting key under a volatile one, which makes
// every store below the root fail.
TEST_F(RegistryTest, AFailedStoreReturnsZeroAndSaysWhere) {
    HKEY key = nullptr;
    // A volatile key outlives its handle, so closing it does not undo the set-up; TearDown deletes
    // the key.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_READ, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(key);

    EXPECT_EQ(SetInt("Vibrel HXT", "Anhaengung", 1), 0);
    EXPECT_EQ(SetFloat("Vibrel HXT", "Gewicht", 1.0f), 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_THAT(messages[0], HasSubstr("Cannot store"));
    EXPECT_THAT(messages[0], HasSubstr("Vibrel HXT"));
    EXPECT_THAT(messages[0], HasSubstr("\"Anhaengung\""));
    for (const std::string& message : messages) {
        EXPECT_TRUE(message.ends_with(".")) << message;
        // The system's error texts often end in a full stop of their own, so adding one blindly
        // would give two.
        EXPECT_FALSE(message.ends_with("..")) << message;
    }
    EXPECT_EQ(GetInt("Vibrel HXT", "Anhaengung", 7), 7);
}

}  // namespace
