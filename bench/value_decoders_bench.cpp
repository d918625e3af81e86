// Throughput of the value decoders: fixed-size values and text as the row readers call them
// for every field, and a long memo and OLE object gathered from a chain of long-value pages.
#include <chrono>
#include <cstdio>
#include <string>

#include "foundations/executionlog.h"
#include "support/long_value_file.h"

using namespace test_lval;

namespace {

// Runs body with the call index count times, then prints the total time and the mean per call. The
// timing covers only the loop.
template <typename Body>
void Measure(const char* what, int count, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        body(i);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%-34s %9d calls %10.1f ms %10.0f ns/call\n", what, count, elapsed.count() * 1e3,
                elapsed.count() * 1e9 / count);
}

}  // namespace

int main() {
    test_bytes::ScratchDir dir;
    ExecutionLog::SetAppPathForTesting(dir.Path().string());
    Engine engine(4);
    PageBuffer page{};
    // These 33 bytes go to offset 100: an 8-byte date at 100, an 8-byte currency at 108 and a
    // 17-byte numeric at 116, which are the offsets the decoders below read.
    const Bytes values = Cat(Cat(Le(0x40E1D5D356C16C17ULL, 8), Le(123456789012LL, 8)),
                             Bytes{0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xE2, 0x01, 0, 0});
    const Bytes real = Le(0x407BC8E147AE147BULL, 8);       // 444.555
    const Bytes single = Le(0x49448776U, 4);               // 804983.375
    const Bytes unrounded = Le(0x3FD3333333333334ULL, 8);  // 0.30000000000000004
    std::copy(values.begin(), values.end(), page.begin() + 100);
    std::copy(real.begin(), real.end(), page.begin() + 140);
    std::copy(single.begin(), single.end(), page.begin() + 150);
    std::copy(unrounded.begin(), unrounded.end(), page.begin() + 160);
    const std::u16string words = u"Kelvora Tablewright salvages \u00e4 values";
    // Each UTF-16 unit is stored low byte first from offset 200, two bytes per character.
    for (std::size_t i = 0; i < words.size(); ++i) {
        page[200 + 2 * i] = static_cast<std::uint8_t>(words[i]);
        page[201 + 2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    // One DecodedValue is reused by every call. Adding each text length to total and printing it
    // at the end keeps every result in use.
    DecodedValue text;
    std::size_t total = 0;
    constexpr int kCalls = 1000000;
    Measure("date/time", kCalls, [&](int) {
        engine.DateTimeToString(page, 100, text);
        total += text.text.size();
    });
    Measure("currency", kCalls, [&](int) {
        engine.MoneyToString(page, 108, text);
        total += text.text.size();
    });
    Measure("double", kCalls, [&](int) {
        engine.DoubleToString(page, 140, text);
        total += text.text.size();
    });
    // Values whose text with the magnitude's decimals would not read back.
    Measure("single, shortest text", kCalls, [&](int) {
        engine.FloatToString(page, 150, text);
        total += text.text.size();
    });
    Measure("double, shortest text", kCalls, [&](int) {
        engine.DoubleToString(page, 160, text);
        total += text.text.size();
    });
    Measure("numeric", kCalls, [&](int) {
        engine.NumericToString(page, 116, text, 18, 6);
        total += text.text.size();
    });
    Measure("text, 38 UTF-16 characters", kCalls, [&](int) {
        // The length passed is in bytes, twice the character count.
        engine.TextToString(page, 200, text, static_cast<int>(2 * words.size()));
        total += text.text.size();
    });

    // A 1 MB memo and a 3 MB OLE object, each a chain of one 4000-byte row per page.
    Bytes memo(1 << 20);
    for (std::size_t i = 0; i < memo.size(); ++i) {
        // Even bytes hold 'a'..'z' in turn and odd bytes are zero, so the memo reads as UTF-16
        // letters. For example, byte 54 gets 'b' because 27 % 26 is 1.
        memo[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 'a' + i / 2 % 26 : 0);
    }
    Bytes object(3 << 20, 0x5A);
    LongValueFile file(4);
    // At 4000 bytes a page, the memo spans 263 pages and the object 787. AddChain returns the pair
    // that Header puts into the 12-byte value.
    const auto memoStart = file.AddChain(memo, 4000, 1, 2);
    const auto objectStart = file.AddChain(object, 4000, 1, 2000);
    // The chain pages are installed with the engine before either long value is decoded.
    file.Install(dir, engine);
    const Bytes memoValue =
        Header(static_cast<std::uint32_t>(memo.size()), 0x00, memoStart.first, memoStart.second);
    const Bytes objectValue = Header(static_cast<std::uint32_t>(object.size()), 0x00,
                                     objectStart.first, objectStart.second);
    // The 12-byte headers sit at offsets 300 and 400 of the same page, and the 12 passed to the
    // decoders is that length.
    std::copy(memoValue.begin(), memoValue.end(), page.begin() + 300);
    std::copy(objectValue.begin(), objectValue.end(), page.begin() + 400);
    // Only 20 calls are made, since each one gathers a whole chain.
    Measure("memo, 1 MB chain", 20, [&](int) {
        engine.MemoToString(page, 300, text, 12);
        total += text.text.size();
    });
    Measure("OLE object, 3 MB chain, extracted", 20, [&](int) {
        engine.OLEObjectToString(page, 400, text, 12);
        total += text.text.size();
    });
    std::printf("(%zu bytes of text made)\n", total);
    return 0;
}
