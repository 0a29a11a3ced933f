#pragma once

// Generated NMEA streams for pinning the fast paths of the NMEA reading (the word-at-a-time
// sentence scanner, the stream buffer) to the plain forms they stand for.

#include "roamtrace/gpsutils/nmea/NMEASentenceSink.h"
#include "tests/support/NmeaSentence.h"

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace roamtrace::testing {

// The bodies of the sentences a framer hands over, in order.
struct SentenceBodies : gpsutils::NMEASentenceSink {
    std::vector<std::string> seen;
    void analyseNMEAValues(const char* b, std::size_t first, std::size_t last) override
    {
        seen.emplace_back(b + first, last - first + 1);
    }
};

// The framing rule byte by byte: from each "$" to the next "$" or "*"; a "*" with two bytes
// after it closes a sentence whose non-empty body's XOR equals those two as hexadecimal.
inline std::vector<std::string> plainFraming(const std::string& s)
{
    std::vector<std::string> bodies;
    std::size_t i = s.find('$');
    while (i != std::string::npos) {
        unsigned sum = 0;
        std::size_t j = i + 1;
        for (; j < s.size() && s[j] != '$' && s[j] != '*'; ++j)
            sum ^= static_cast<unsigned char>(s[j]);
        if (j == s.size())
            break;
        if (s[j] == '$') {
            i = j;
            continue;
        }
        if (s.size() - j <= 2)
            break;
        // Checksum digits in either case; anything else matches no checksum.
        const std::string digits = s.substr(j + 1, 2);
        const bool hex = std::isxdigit(static_cast<unsigned char>(digits[0])) &&
            std::isxdigit(static_cast<unsigned char>(digits[1]));
        if (j > i + 1 && hex && std::stoi(digits, nullptr, 16) == int(sum))
            bodies.push_back(s.substr(i + 1, j - i - 1));
        i = s.find('$', j + 1);
    }
    return bodies;
}

// A stream of sentences of every length around the scanner's 8-byte steps, with bytes of any
// kind, wrong and lower-case checksums, stray "$" and "*" and noise between them.
inline std::string generatedStream(std::mt19937& random, int sentences)
{
    static const std::string bytes = "0123456789ABCDEFabcdef,,,,.-+ NSEW\t\r\x80\xff";
    std::string out;
    for (int k = 0; k < sentences; ++k) {
        std::string body;
        const std::size_t length = random() % 90;
        for (std::size_t i = 0; i < length; ++i)
            body += bytes[random() % bytes.size()];
        std::string sentence = nmea(body);
        switch (random() % 10) {
        case 0:
            sentence[sentence.size() - 3] ^= 1;
            break; // wrong digit
        case 1:
            sentence[sentence.size() - 3] = char(std::tolower(sentence[sentence.size() - 3]));
            break;
        case 2:
            sentence.insert(random() % sentence.size(), 1, "$*"[random() % 2]);
            break;
        case 3:
            out += bytes.substr(0, random() % bytes.size());
            break; // noise before
        default:
            break;
        }
        out += sentence;
    }
    return out;
}

} // namespace roamtrace::testing
