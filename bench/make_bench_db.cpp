// Writes the large database the benchmarks read, through our own database engine: the same
// bytes on every run and machine (a fixed seed drives every value).
//   [Orders]   1,000,000 rows: long, text(50), text(255), date, currency, double, yes/no, memo
//              (most memos short enough to stay in the row, 1 in 100 spread over several
//              long-value pages)
//   [Payments] 100,000 rows
//   [Pictures] a few rows with OLE values
// About 400 MB. The file is written under a temporary name and renamed when complete, so a
// cached file is never a half-written one.
//   make_bench_db FILE [orders_rows]
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dao/dao.h"

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
public:
    // The seed is the starting state, so two generators with the same seed give the same sequence.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        // Each call advances the state by a fixed step and mixes it with shifts and multiplies.
        // Unsigned arithmetic wraps modulo 2^64, so the output does not depend on the platform.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [0, n).
    std::uint64_t Below(std::uint64_t n) { return Next() % n; }

private:
    std::uint64_t m_state;
};

constexpr const char* kWords[] = {
    "harbour", "Ölmühle", "lantern", "quarry",  "meadow",   "café",    "river",   "granite",
    "orchard", "tannery", "smithy",  "\"Anchor\"", "beacon", "mill,pond", "copper", "willow",
    "forge",   "station", "garden",  "château", "kiln",     "wharf",   "ferry",   "bakery",
};
// This is the entry count of kWords, so Below(kWordCount) always gives a valid index into the
// array.
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

// Words until the text has at least `length` bytes (UTF-8), cut to at most `limit` characters.
std::string Words(Random& random, std::size_t length, std::size_t limit)
{
    std::string text;
    std::size_t chars = 0;
    // `length` is compared with the byte size of the text while `limit` counts characters. The
    // result can end short of `length` when the next word would pass `limit`.
    while (text.size() < length) {
        const std::string word = kWords[random.Below(kWordCount)];
        std::size_t wordChars = 0;
        for (const char c : word) {
            // A byte counts as a new character unless it is a UTF-8 continuation byte (top bits
            // 10). For example, "Ölmühle" is 9 bytes and 7 characters.
            wordChars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
        // The +1 reserves a separating space even before the first word, so a text never passes
        // `limit`.
        if (chars + wordChars + 1 > limit) {
            break;
        }
        if (!text.empty()) {
            text += ' ';
            ++chars;
        }
        text += word;
        chars += wordChars;
    }
    return text;
}

std::string DateText(Random& random)
{
    char buf[32];
    // The day stops at 28, so every month and day pair is a real date. The year runs 1950..2029
    // and the time covers a whole day.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d",
                  static_cast<int>(1 + random.Below(12)), static_cast<int>(1 + random.Below(28)),
                  static_cast<int>(1950 + random.Below(80)), static_cast<int>(random.Below(24)),
                  static_cast<int>(random.Below(60)), static_cast<int>(random.Below(60)));
    return buf;
}

std::string CurrencyText(Random& random)
{
    // The value counts ten-thousandths in [-500000000, 1499999999]. The sign is printed separately
    // because % of a negative number is negative. For -1234567 the text is "-123.4567".
    const std::int64_t cents = static_cast<std::int64_t>(random.Below(2000000000)) - 500000000;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%" PRId64 ".%04" PRId64, cents < 0 ? "-" : "",
                  (cents < 0 ? -cents : cents) / 10000, (cents < 0 ? -cents : cents) % 10000);
    return buf;
}

std::string DoubleText(Random& random)
{
    char buf[40];
    // This gives values from -300000 up to about 703009.03, printed with six decimals.
    std::snprintf(buf, sizeof buf, "%.6f",
                  static_cast<double>(random.Below(1000000000)) / 997.0 - 300000.0);
    return buf;
}

void WriteOrders(tw::dao::Database& db, long rows)
{
    using namespace tw::dao;
    db.Execute(
        "CREATE TABLE [Orders] ([ID] LONG, [Customer] TEXT(50), [Address] TEXT(255), "
        "[Ordered] DATE, [Price] CURRENCY, [Weight] DOUBLE, [Paid] BIT, [Note] MEMO)");
    Recordset rs(&db);
    // Because 1=-1 is never true, the recordset holds no rows and is used only to append.
    rs.Open(kDefaultRecordsetType, "select * from [Orders] where 1=-1");
    // Each table has its own fixed seed, so one table's values do not depend on how many values
    // another table drew.
    Random random(20261214);
    for (long i = 0; i < rows; ++i) {
        rs.AddNew();
        // ID is a plain LONG filled with i + 1, so the code fixes the numbers rather than the
        // engine.
        rs.SetFieldValue("ID", std::to_string(i + 1));
        rs.SetFieldValue("Customer", Words(random, 12 + random.Below(30), 50));
        rs.SetFieldValue("Address", Words(random, 40 + random.Below(160), 255));
        rs.SetFieldValue("Ordered", DateText(random));
        rs.SetFieldValue("Price", CurrencyText(random));
        rs.SetFieldValue("Weight", DoubleText(random));
        rs.SetFieldValue("Paid", random.Below(2) ? "1" : "0");
        // Rows 50, 150, 250 and so on get the long memo. Of the rest, rows with i % 7 == 3 get no
        // Note, and the others get a short one of at most 200 characters.
        if (i % 100 == 50) {
            // About 6,000 characters of two-byte text: three to four long-value pages.
            rs.SetFieldValue("Note", Words(random, 6000, 7000) + " Überweisung");
        } else if (i % 7 != 3) {
            rs.SetFieldValue("Note", Words(random, 10 + random.Below(60), 200));
        }
        rs.Update();
    }
    rs.Close();
}

void WritePayments(tw::dao::Database& db, long rows)
{
    using namespace tw::dao;
    db.Execute(
        "CREATE TABLE [Payments] ([PaymentID] LONG, [OrderID] LONG, [Method] TEXT(50), "
        "[Amount] CURRENCY, [Received] DATE, [Cleared] BIT)");
    Recordset rs(&db);
    rs.Open(kDefaultRecordsetType, "select * from [Payments] where 1=-1");
    Random random(42);
    for (long i = 0; i < rows; ++i) {
        rs.AddNew();
        rs.SetFieldValue("PaymentID", std::to_string(i + 1));
        // OrderID is drawn from 1..1000000 regardless of how many Orders rows were written.
        rs.SetFieldValue("OrderID", std::to_string(1 + random.Below(1000000)));
        rs.SetFieldValue("Method", Words(random, 5 + random.Below(20), 50));
        rs.SetFieldValue("Amount", CurrencyText(random));
        rs.SetFieldValue("Received", DateText(random));
        // Below(3) is nonzero two times in three, so about two thirds of payments are marked
        // cleared.
        rs.SetFieldValue("Cleared", random.Below(3) ? "1" : "0");
        rs.Update();
    }
    rs.Close();
}

void WritePictures(tw::dao::Database& db)
{
    using namespace tw::dao;
    db.Execute("CREATE TABLE [Pictures] ([PictureID] LONG, [Title] TEXT(50), [Picture] OLEOBJECT)");
    Recordset rs(&db);
    rs.Open(kDefaultRecordsetType, "select * from [Pictures] where 1=-1");
    Random random(7);
    for (int i = 0; i < 24; ++i) {
        // Each picture is 1000 to 200999 bytes, each byte the low eight bits of one Next() value.
        std::vector<std::uint8_t> bytes(1000 + random.Below(200000));
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random.Next());
        }
        rs.AddNew();
        rs.SetFieldValue("PictureID", std::to_string(i + 1));
        rs.SetFieldValue("Title", Words(random, 10, 50));
        rs.SetFieldValue("Picture", bytes);
        rs.Update();
    }
    rs.Close();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_bench_db FILE [orders_rows]\n");
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const long orders = argc > 2 ? std::stol(argv[2]) : 1000000;
    // Everything is written to FILE.partial, and only renamed to FILE after the database is closed
    // and the engine shut down.
    const std::filesystem::path partial = file.string() + ".partial";
    std::error_code ec;
    // The error_code overload makes a missing earlier partial file a non-event instead of an
    // exception.
    std::filesystem::remove(partial, ec);
    try {
        const auto start = std::chrono::steady_clock::now();
        tw::dao::DaoInit();
        tw::dao::Database db;
        db.Create(partial.string());
        WriteOrders(db, orders);
        // Payments get a tenth of the order count, which is 100,000 rows with the default.
        WritePayments(db, orders / 10);
        WritePictures(db);
        db.Close();
        tw::dao::DaoTerm();
        // On POSIX systems rename replaces an existing FILE in one step.
        std::filesystem::rename(partial, file);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("%s: %.1f MB in %.1f s\n", file.c_str(),
                    static_cast<double>(std::filesystem::file_size(file)) / 1048576.0,
                    took.count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_bench_db failed: %s\n", e.what());
        // On failure the partial file is removed, and FILE itself is never touched.
        std::filesystem::remove(partial, ec);
        return 1;
    }
    return 0;
}
