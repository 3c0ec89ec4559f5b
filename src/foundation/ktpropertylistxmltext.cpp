#include "foundation/ktpropertylistxmltext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include <locale.h>

namespace ktfoundation {

namespace {

// The character `&` and the text up to the next ";" of a string's text stand for, as libplist
// reads them: the five predefined entities, each also where its name only begins the text (so
// "&ampx;" is "&"), and a character of a numeric reference, in decimal or after an "x" in
// hexadecimal, of no more than 8 characters with its "#", as C's conversion reads the number,
// written in UTF-8 whatever it is (a surrogate included). Appends the bytes at `out` and answers
// how many; 0 for text that stands for nothing.
int referencedBytes(const char *text, size_t length, char *out) {
    const auto is = [&](std::string_view name) {
        return length >= name.size() && std::memcmp(text, name.data(), name.size()) == 0;
    };
    if (length == 0) return 0;
    if (is("amp")) return *out = '&', 1;
    if (is("apos")) return *out = '\'', 1;
    if (is("quot")) return *out = '"', 1;
    if (is("lt")) return *out = '<', 1;
    if (is("gt")) return *out = '>', 1;
    if (text[0] != '#' || length > 8) return 0;
    char number[9] = {};
    std::memcpy(number, text, length);
    const bool hexadecimal = number[1] == 'x' || number[1] == 'X';
    if (length < (hexadecimal ? 3u : 2u)) return 0;
    char *numberEnd = nullptr;
    const unsigned long long value =
        std::strtoull(number + (hexadecimal ? 2 : 1), &numberEnd, hexadecimal ? 16 : 10);
    if (value == 0 || value > 0x10FFFF || numberEnd != number + length) return 0;
    if (value < 0x80) return *out = char(value), 1;
    if (value < 0x800) {
        out[0] = char(0xC0 | (value >> 6));
        out[1] = char(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000) {
        out[0] = char(0xE0 | (value >> 12));
        out[1] = char(0x80 | ((value >> 6) & 0x3F));
        out[2] = char(0x80 | (value & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (value >> 18));
    out[1] = char(0x80 | ((value >> 12) & 0x3F));
    out[2] = char(0x80 | ((value >> 6) & 0x3F));
    out[3] = char(0x80 | (value & 0x3F));
    return 4;
}

// Each character's value in base64; -1 for "=", -2 for one outside the alphabet.
constexpr signed char kPadding = -1;
constexpr signed char kOutside = -2;
struct Base64Values {
    signed char of[256];
    constexpr Base64Values() : of() {
        for (signed char &value : of) value = kOutside;
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            of[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
        of[static_cast<unsigned char>('=')] = kPadding;
    }
};
constexpr Base64Values kBase64;

}  // namespace

// Replaces the references in the text of a string from `begin` on, in place: each "&" up to the
// next ";" that stands for something becomes what it stands for, and any other "&" stays the text
// it is (libplist refuses a list that holds one; real lists do). Linear in the text's length;
// answers how many "&" it met.
quint64 replaceXMLReferences(std::string &text, size_t begin) {
    char *const data = text.data();
    const size_t size = text.size();
    size_t read = begin;
    size_t written = begin;
    // The ";" after the "&" at hand; npos once none follows.
    size_t semicolon = begin;
    quint64 ampersands = 0;
    while (read < size) {
        const void *found = std::memchr(data + read, '&', size - read);
        const size_t ampersand = found ? size_t(static_cast<const char *>(found) - data) : size;
        std::memmove(data + written, data + read, ampersand - read);
        written += ampersand - read;
        read = ampersand;
        if (read == size) break;
        ++ampersands;
        if (semicolon != std::string::npos && semicolon <= ampersand) {
            const void *next = std::memchr(data + ampersand + 1, ';', size - ampersand - 1);
            semicolon = next ? size_t(static_cast<const char *>(next) - data) : std::string::npos;
        }
        char bytes[4];
        const int count =
            semicolon == std::string::npos
                ? 0
                : referencedBytes(data + ampersand + 1, semicolon - ampersand - 1, bytes);
        if (count == 0) {
            data[written++] = '&';
            read = ampersand + 1;
        } else {
            std::memcpy(data + written, bytes, size_t(count));
            written += size_t(count);
            read = semicolon + 1;
        }
    }
    text.resize(written);
    return ampersands;
}

// An integer's text as libplist reads it: a sign, then C's conversion with its base taken from
// the text (so "0x10" is 16), the value negated after a "-", so that a value above the largest
// qint64 keeps its bits; text that is no number gives 0.
qint64 xmlIntegerFromText(const char *text) {
    const bool negative = *text == '-';
    if (negative || *text == '+') ++text;
    const quint64 value = std::strtoull(text, nullptr, 0);
    return qint64(negative ? 0 - value : value);
}

// A real's text as C reads it, whatever the user's locale: a decimal point is a point.
double xmlRealFromText(const char *text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, nullptr, cLocale);
}

// A date's text as libplist reads it, "2001-01-02T00:00:10Z": the fields that C's conversion
// reads in that order up to the first that does not match (a fraction of a second is left out),
// those after it zero; a text shorter than 11 or longer than 31 characters gives the start of
// 1970.
QDateTime xmlDateFromText(const char *text, size_t length, size_t firstPart) {
    qint64 seconds = 0;
    if (length >= 11 && length < 32) {
        char first[32] = {};
        std::memcpy(first, text, std::min(firstPart, length));
        tm fields{};
        strptime(first, "%Y-%m-%dT%H:%M:%SZ", &fields);
        seconds = qint64(timegm(&fields));
    }
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QByteArray xmlDataFromText(const char *text, size_t length) {
    // No text is no data, as libplist makes it; text that decodes to nothing is empty data.
    if (length == 0) return QByteArray();
    QByteArray bytes(0, Qt::Uninitialized);
    bytes.reserve(qsizetype(length / 4 * 3));
    int group[4];
    int count = 0;
    for (size_t i = 0; i < length; ++i) {
        const int value = kBase64.of[static_cast<unsigned char>(text[i])];
        if (value == kOutside) continue;
        group[count++] = value;
        if (count < 4) continue;
        count = 0;
        if (group[0] >= 0 && group[1] >= 0) bytes += char((group[0] << 2) | (group[1] >> 4));
        if (group[1] >= 0 && group[2] >= 0)
            bytes += char(((group[1] & 0xF) << 4) | (group[2] >> 2));
        if (group[2] >= 0 && group[3] >= 0) bytes += char(((group[2] & 0x3) << 6) | group[3]);
    }
    return bytes;
}

}  // namespace ktfoundation
