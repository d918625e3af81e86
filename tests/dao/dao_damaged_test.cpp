// Reading back a database of ours that was damaged afterwards: every failure is a DaoException,
// never a crash or a hang.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "dao/dao.h"
#include "dao_test_support.h"

namespace tw::dao {
namespace {

using test_support::TempFolder;

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens the file and reads every value of every table; gives how far it got.
int ReadEverything(const std::string& path) {
    int values = 0;
    try {
        Database db;
        db.Open(path, false, true, "");
        for (const std::string& table : db.TableNames()) {
            try {
                Recordset rs(&db);
                rs.Open(kDefaultRecordsetType, "select * from [" + table + "]");
                rs.GetRecordCount();
                for (; !rs.IsEOF(); rs.MoveNext())
                    for (short i = 0; i < rs.GetFieldCount(); ++i) {
                        FieldInfo info;
                        rs.GetFieldInfo(i, info);
                        values += rs.GetFieldValue(i).IsNull() ? 0 : 1;
                    }
            } catch (const DaoException&) {
                // A damaged table ends its reading; the next table is tried.
            }
        }
    } catch (const DaoException&) {
        // A damaged header, catalog or definition refuses the file.
    }
    return values;
}

TEST(DamagedOwnFiles, ReadingNeverCrashes) {
    TempFolder folder;
    const std::string original = folder.File("original.mdb");
    {
        Database db;
        db.Create(original);
        db.Execute(
            "CREATE TABLE [A] ([ID] COUNTER, [T] TEXT(40), [M] MEMO, [O] OLEOBJECT, [D] DATE, [N] "
            "DECIMAL(10,2))");
        db.Execute("CREATE TABLE [B] ([X] LONG, [Y] BIT, [Z] BINARY)");
        Recordset rs(&db);
        rs.Open(kDefaultRecordsetType, "select * from A where 1=-1");
        const std::vector<std::uint8_t> object(9000, 0x5A);
        for (int i = 0; i < 300; ++i) {
            rs.AddNew();
            rs.SetFieldValue("T", "text " + std::to_string(i));
            rs.SetFieldValue("M", std::string(static_cast<size_t>(i * 37 % 6000), 'm'));
            if (i % 50 == 0) rs.SetFieldValue("O", object);
            rs.SetFieldValue("D", "01/02/2003 04:05:06");
            rs.SetFieldValue("N", "-12.5");
            rs.Update();
        }
        rs.Close();
        rs.Open(kDefaultRecordsetType, "select * from B where 1=-1");
        for (int i = 0; i < 500; ++i) {
            rs.AddNew();
            rs.SetFieldValue("X", std::to_string(i));
            rs.SetFieldValue("Y", i % 2 ? "1" : "0");
            rs.SetFieldValue("Z", "0102");
            rs.Update();
        }
    }
    const std::vector<char> bytes = ReadAll(original);
    const int intact = ReadEverything(original);
    ASSERT_GT(intact, 1500);

    std::mt19937 rng(7);
    const std::string damaged = folder.File("damaged.mdb");
    for (int round = 0; round < 150; ++round) {
        std::vector<char> copy = bytes;
        const int flips = 1 + static_cast<int>(rng() % 40);
        for (int k = 0; k < flips; ++k) {
            // Mostly in the system and definition pages, where one byte does the most harm.
            const size_t limit = rng() % 2 ? 6 * 4096 : copy.size();
            copy[rng() % limit] = static_cast<char>(rng());
        }
        {
            std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
            out.write(copy.data(), static_cast<std::streamsize>(copy.size()));
        }
        ReadEverything(damaged);
    }
    // Cut short: the file ends inside a table's pages.
    {
        std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2 / 4096 * 4096));
    }
    ReadEverything(damaged);
}

}  // namespace
}  // namespace tw::dao
