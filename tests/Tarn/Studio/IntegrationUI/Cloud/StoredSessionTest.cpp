/*
 * Checks the chain that keeps a sign-in for later: cookies become text, the text is encrypted
 * together with the server address, and the key comes from a private file. The tests climb from
 * the cipher through the cookie text to the stored session and end with the key file. Cipher and
 * session draw fresh random vectors, so most checks compare round trips, sizes or inequality
 * instead of fixed bytes.
 */
#include "CloudTestSupport.h"

#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CookieText.h"
#include "Tarn/Studio/IntegrationUI/Cloud/StringCipher.h"
#include "Tarn/Core/UUIDGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;

// Turns two digits at a time into one byte, so "2b7e" gives 0x2b and 0x7e. An odd last digit is
// dropped, and std::stoi throws on a pair that does not start as a number.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Takes the fields in the order the cookie text writes them; the closing {} leaves the expiry at
// its default, as the text has no field for it.
Http::Cookie MakeCookie(std::string name, std::string value, std::string domain, bool sub,
                        std::string path, bool https) {
    return Http::Cookie{
            std::move(name), std::move(value), std::move(domain), sub, std::move(path), https, {}};
}

// ---------------------------------------------------------------------------------------------

TEST(StringCipher, MatchesTheAes128CbcReferenceVectors) {
    // The CBC-AES128 example of the block cipher modes recommendation.
    const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::string plain = FromHex("6bc1bee22e409f96e93d7e117393172a"
                                      "ae2d8a571e03ac9c9eb76fac45af8e51"
                                      "30c81c46a35ce411e5fbc1191a0a52ef"
                                      "f69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher = FromHex("7649abac8119b246cee98e9b12e9197d"
                                       "5086cb9b507219ee95db113a917678b2"
                                       "73bed6b8e3c1743b7116e69e22229516"
                                       "3ff1caa1681fac09120eca307586e1a7");
    // Passing the vector in makes the result repeatable; with a key alone the cipher draws a
    // random one.
    StringCipher aes(key, iv);
    EXPECT_EQ(aes.Encrypt(plain), cipher); // a whole number of blocks: no padding block
    EXPECT_EQ(aes.Decrypt(cipher), plain); // its last byte 0x10 alone is not padding
}

TEST(StringCipher, PadsToTheNextBlockWithTheCountOfAddedBytes) {
    StringCipher aes(std::string("0123456789abcdef"));
    struct Case {
        std::size_t length;
        std::size_t cipherLength;
    };
    // A length that is already a multiple of 16, zero included, gains nothing; 17 grows to 32.
    const Case cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {20, 32}, {32, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        std::string encrypted = aes.Encrypt(text);
        EXPECT_EQ(encrypted.size(), c.cipherLength);
        // Pads by hand: length 20 gets 12 bytes of value 12. For a full block the count is 0, so
        // the text stays as it is.
        std::string padded = text + std::string(c.cipherLength - c.length,
                                                static_cast<char>(c.cipherLength - c.length));
        // This equality also needs every Encrypt call to start again from the same vector, not
        // from the end of the previous call.
        EXPECT_EQ(aes.Encrypt(padded), encrypted); // the padding bytes are the count added
        EXPECT_EQ(aes.Decrypt(encrypted), text);
    }
    // 17 bytes are not a whole number of blocks, so there is nothing to decrypt and the result is
    // empty.
    EXPECT_EQ(aes.Decrypt(std::string(17, 'x')), "");
    EXPECT_EQ(aes.Decrypt(""), "");
}

TEST(StringCipher, EveryCipherDrawsItsOwnVector) {
    StringCipher first(std::string("0123456789abcdef"));
    StringCipher second(std::string("0123456789abcdef"));
    ASSERT_EQ(first.iv().size(), 16u);
    EXPECT_NE(first.iv(), second.iv());
    // Key and text are equal here, so only the vectors can make the results differ.
    EXPECT_NE(first.Encrypt("same text"), second.Encrypt("same text"));
    StringCipher random;
    EXPECT_EQ(random.key().size(), 16u);
    EXPECT_NE(random.key(), StringCipher().key());
}

// ---------------------------------------------------------------------------------------------

TEST(CookieText, LaysCookiesOutAsRecordsOfSixFields) {
    Http::Cookies one;
    one.items = {MakeCookie("sid", "v1", "", false, "/", true)};
    // In order: name, value, empty domain, subdomain flag, path, https flag. An empty field keeps
    // its separator, hence the two $ in a row.
    EXPECT_EQ(WriteCookieText(one), "sid$v1$$0$/$1");

    Http::Cookies two;
    two.items = {MakeCookie("a", "1", "example.org", true, "/x", false),
                 MakeCookie("b", "2", "", false, "/", false)};
    std::string text = WriteCookieText(two);
    EXPECT_EQ(text, "a$1$example.org$1$/x$0\tb$2$$0$/$0");
    // Tabs stand between records and not after the last one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 1);

    EXPECT_EQ(WriteCookieText(Http::Cookies()), "");
}

TEST(CookieText, ReadsBackWhatItWroteAndEscapesSeparators) {
    Http::Cookies cookies;
    // The value holds both separators and the escape character itself, and the path ends in a
    // separator; the second cookie checks that empty fields survive.
    cookies.items = {MakeCookie("a", "x$y\tz\\w", "host", true, "/p$", true),
                     MakeCookie("b", "", "", false, "/", false)};
    Http::Cookies read;
    ASSERT_TRUE(ReadCookieText(WriteCookieText(cookies), read));
    EXPECT_EQ(read.items, cookies.items);
    EXPECT_FALSE(read.encode);

    // A text written before escaping existed reads as it always did.
    Http::Cookies old;
    // It has no backslash, so unescaping changes nothing: fields split at $ alone, and the = signs
    // and %2F stay as they stand.
    ASSERT_TRUE(ReadCookieText("tessary_session=x$abc%2F=$127.0.0.1$0$/tessary-server$1", old));
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old.items[0].value, "abc%2F=");
    EXPECT_EQ(old.items[0].path, "/tessary-server");
    EXPECT_TRUE(old.items[0].httpsOnly);
    EXPECT_EQ(old.items[0].expires.time_since_epoch().count(), 0);
}

TEST(CookieText, RefusesTextsThatAreNotCookies) {
    // In order: a field too few, a flag that is neither 0 nor 1, an empty name, a field too many,
    // a control character, a tab with no record after it, and a backslash with nothing to escape.
    const char* cases[] = {"a$1$d$1$/",       "a$1$d$2$/$0",   "$1$d$1$/$0", "a$1$d$1$/$0$x",
                           "a$1\x01$d$1$/$0", "a$1$d$1$/$0\t", "a$1$d$1$/\\"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        Http::Cookies cookies;
        // The jar starts with one cookie to show that a refused text leaves the caller's cookies
        // alone.
        cookies.items = {MakeCookie("kept", "1", "", false, "/", false)};
        EXPECT_FALSE(ReadCookieText(text, cookies));
        EXPECT_EQ(cookies.size(), 1u); // nothing appended
    }
}

// ---------------------------------------------------------------------------------------------

TEST(StoredSession, SavesEncryptedAndLoadsBackOnlyWithTheSameKey) {
    Testing::TestServices test;
    AccountSession session(test.services);
    Http::Cookies cookies;
    cookies.items = {
            MakeCookie("tessary_session", "abc$def", "127.0.0.1", false, "/tessary-server", false),
            MakeCookie("other", "2", "", true, "/", true)};

    const std::string server = "http://127.0.0.1:8080/base";
    std::string first = session.SaveCookies(cookies, server);
    std::string second = session.SaveCookies(cookies, server);
    EXPECT_NE(first, second); // a new vector every time
    // The stored form is the vector and the encrypted bytes, each in Base64, with one blank
    // between. Base64 has no blank of its own, so the split is unambiguous.
    ASSERT_EQ(std::count(first.begin(), first.end(), ' '), 1);
    EXPECT_EQ(DecodeBase64(first.substr(0, first.find(' '))).size(), 16u);
    // Neither the cookie nor the address is in the stored bytes.
    const std::vector<std::uint8_t> sealed = DecodeBase64(first.substr(first.find(' ') + 1));
    const std::string sealedText(sealed.begin(), sealed.end());
    EXPECT_EQ(sealedText.find("abc$def"), std::string::npos);
    EXPECT_EQ(sealedText.find("127.0.0.1:8080"), std::string::npos);

    for (const std::string& stored : {first, second}) {
        Http::Cookies loaded;
        std::string address;
        ASSERT_TRUE(session.LoadCookies(stored, loaded, address));
        EXPECT_EQ(loaded.items, cookies.items);
        EXPECT_FALSE(loaded.encode);
        EXPECT_EQ(address, server);
    }

    // Another key, a damaged text or a text without its blank is no stored session.
    test.key = "fedcba9876543210";
    // A session keeps the key it was made with: the earlier one still uses the old key while this
    // one has the new key, and the checks below need both.
    AccountSession other(test.services);
    std::string damaged = first;
    // Swaps one character behind the vector for another Base64 character, so the text still
    // decodes and the refusal has to come from its content.
    damaged[damaged.size() / 2 + 8] = damaged[damaged.size() / 2 + 8] == 'A' ? 'B' : 'A';
    // In order: a good text under the wrong key, no blank, a blank with both halves empty, and a
    // vector with no blank or data after it.
    for (const std::string& stored :
         {first, std::string("nonsense"), std::string(" "), first.substr(0, first.find(' '))}) {
        Http::Cookies loaded;
        std::string address;
        EXPECT_FALSE(other.LoadCookies(stored, loaded, address));
        EXPECT_TRUE(loaded.empty());
    }
    Http::Cookies loaded;
    std::string address;
    EXPECT_FALSE(session.LoadCookies(damaged, loaded, address));
    // Without a check of its own a text opened with another key passes the padding once in 256
    // tries and may then read as cookies: never here.
    int readUnderOtherKey = 0;
    // Each save draws a new vector, so the tries differ; about 2000 / 256, or 8, would get past
    // the padding alone.
    for (int i = 0; i < 2000; ++i) {
        Http::Cookies garbled;
        std::string garbledAddress;
        if (other.LoadCookies(session.SaveCookies(cookies, server), garbled, garbledAddress))
            ++readUnderOtherKey;
    }
    EXPECT_EQ(readUnderOtherKey, 0);

    // No key at all: nothing is stored.
    test.key.clear();
    // Needs a new session, because the earlier ones still hold their keys.
    EXPECT_EQ(AccountSession(test.services).SaveCookies(cookies, server), "");
}

TEST(StoredSession, TheKeyIsMadeOncePerUserInAPrivateFile) {
    // The process id keeps test runs at the same time apart, and the removal clears what an
    // earlier process with the same id may have left.
    fs::path root = fs::temp_directory_path() / ("tessary-key-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Neither folder exists yet, so the first call has to make the parent as well.
    fs::path folder = root / "config" / "tessary";

    std::string key = LoadOrCreateSessionKey(folder);
    ASSERT_EQ(key.size(), 16u);
    // The second call must read the file back; a new key would make sessions stored earlier
    // unreadable.
    EXPECT_EQ(LoadOrCreateSessionKey(folder), key);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((folder / "session.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Readable by others: refused.
    chmod((folder / "session.key").c_str(), 0644);
    // An empty key is also what makes SaveCookies store nothing, as the test above shows.
    EXPECT_EQ(LoadOrCreateSessionKey(folder), "");

    // A symbolic link in place of the key file is neither followed nor replaced.
    fs::path elsewhere = root / "elsewhere";
    fs::remove(folder / "session.key");
    fs::create_symlink(elsewhere, folder / "session.key");
    EXPECT_EQ(LoadOrCreateSessionKey(folder), "");
    // The link points at a file that does not exist, so creating the key through the link would
    // make it appear here.
    EXPECT_FALSE(fs::exists(elsewhere));
    fs::remove_all(root);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
