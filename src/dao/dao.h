// Public interface of our Access database engine: it writes and reads Jet 4 database files
// (.mdb and .accdb alike) through a small DAO-like surface. Everything else in src/dao is private.
//
// Failures are reported by throwing DaoException (its what() says what is wrong), except
// Database::NewPassword, which returns a failure code. Messages never contain a password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw::dao {

// DAO field type codes as reported by Recordset::GetFieldInfo.
enum DaoType : short {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbBinary = 9,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
    dbGUID = 15,
    dbDecimal = 20,
};

// Execute option: fail (throw) on any error. Every statement fails on error regardless.
inline constexpr int dbFailOnError = 128;
// Recordset::Open type argument meaning "the engine's default recordset type".
inline constexpr int kDefaultRecordsetType = -1;
// The general locale used when creating databases (US English sort order, code page 1252).
inline constexpr std::string_view kGeneralLocale = ";LANGID=0x0409;CP=1252;COUNTRY=0";

class DaoException : public std::runtime_error {
public:
    explicit DaoException(const std::string& message) : std::runtime_error(message) {}
};

// Layer start and shut-down, called around database use (creation starts it, the closing of an
// open database shuts it down). The engine keeps no state between databases, so these only
// record whether the layer is started; both may be called any number of times.
void DaoInit();
void DaoTerm();
bool DaoIsInitialized();

// Exact currency: ten-thousandths of a unit.
struct Currency {
    std::int64_t value = 0;
    bool operator==(const Currency&) const = default;
};
// OLE automation date: days since 30 December 1899, the fraction being the time of day.
struct OleDate {
    double value = 0.0;
    bool operator==(const OleDate&) const = default;
};
// GUID in its canonical text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case).
struct GuidText {
    std::string text;
    bool operator==(const GuidText&) const = default;
};
// Exact decimal (numeric) value as text: optional "-", digits, optional "." and digits.
struct DecimalText {
    std::string text;
    bool operator==(const DecimalText&) const = default;
};

// One field value as read back from a recordset.
class Variant {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Storage =
        std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::int32_t, Currency,
                     float, double, OleDate, std::string, Bytes, GuidText, DecimalText>;

    Variant() = default;
    explicit Variant(Storage v) : m_value(std::move(v)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
    const Storage& Value() const { return m_value; }

    // Integral value of yes/no (1 or 0), byte, integer, long and currency (in ten-thousandths);
    // 0 for anything else.
    std::int64_t AsInt64() const;
    // Numeric value of any number, currency (in units) or date; else 0.
    double AsDouble() const;
    // Text of a text or memo value (UTF-8); empty for others.
    const std::string& AsText() const;
    // Bytes of a binary or long-binary value; empty for others.
    const Bytes& AsBytes() const;

    // The value in the text form the engine accepts in Recordset::SetFieldValue
    // ("1"/"0", decimal, currency with four decimals, "MM/DD/YYYY HH:MM:SS", lower-case hex,
    // UTF-8 text, "{GUID}", decimal text); "NULL" for a null value.
    std::string ToText() const;

    bool operator==(const Variant&) const = default;

private:
    Storage m_value;
};

// Description of one field of an open recordset.
struct FieldInfo {
    std::string m_strName;
    short m_nType = 0;     // DaoType
    long m_lSize = 0;      // bytes for fixed types, characters for text, 0 for long values
    int m_nPrecision = 0;  // decimal only
    int m_nScale = 0;      // decimal only
};

class Recordset;

class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool IsOpen() const;

    // Makes a new, empty database file at path and leaves it open (exclusively).
    // Fails when the file exists, the folder is missing or cannot be written.
    void Create(const std::string& path, std::string_view locale = kGeneralLocale, int options = 0);

    // Opens an existing database. exclusive: no other open of the file (from this or another
    // process) may exist at the same time; since the engine has no page locking, a writable
    // open is always exclusive. connect may carry ";PWD=..." (needed once a password is set).
    // A file written by another engine (one with indexes) opens read-only only.
    void Open(const std::string& path, bool exclusive = false, bool readOnly = false,
              std::string_view connect = {});

    // Writes everything still buffered and closes the file. Closing a closed database does
    // nothing.
    void Close();

    // For a file removed right after use: the next Close() writes everything as always but does
    // not wait for the disk to hold it. Holds until the database is closed.
    void SkipSyncOnClose();

    // Runs a CREATE TABLE statement; anything else (a SELECT included) is refused.
    void Execute(std::string_view sql, int options = dbFailOnError);

    // Sets the database password (empty new password removes it). Returns 0 on success and a
    // non-zero failure code otherwise (wrong old password, read-only, closed, password too long).
    long NewPassword(std::string_view oldPassword, std::string_view newPassword);

    // Names of the user tables, in creation order.
    std::vector<std::string> TableNames() const;
    // True when a table of that name, system tables included, exists (names compared as the
    // engine compares them, without regard to ASCII case); false when no database is open.
    bool HasTable(std::string_view name) const;

    const std::string& Path() const;

    struct Impl;

private:
    friend class Recordset;
    std::unique_ptr<Impl> m_impl;
};

class Recordset {
public:
    explicit Recordset(Database* database);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Opens the rows of a SELECT on one table. type: kDefaultRecordsetType; options: 0.
    void Open(int type, std::string_view sql, int options = 0);
    bool IsOpen() const;
    // Closes; a new record never written by Update is discarded.
    void Close();

    // Appending: AddNew starts a new record (all fields NULL, COUNTER fields numbered on
    // Update unless set), SetFieldValue fills it, Update appends it to the table.
    void AddNew();
    void Update();
    // Sets a field of the new record from its text form (see Variant::ToText); a value that
    // does not fit the field is refused with DaoException and the record stays as it was.
    // A long-binary field takes the text's bytes as they are.
    void SetFieldValue(std::string_view fieldName, std::string_view text);
    // Sets a long-binary (or binary) field from raw bytes of any length (up to 1 GB, the
    // format's limit for one value).
    void SetFieldValue(std::string_view fieldName, std::span<const std::uint8_t> bytes);

    // Reading, in the table's stored order.
    long GetRecordCount() const;
    short GetFieldCount() const;
    bool IsEOF() const;
    void MoveNext();
    Variant GetFieldValue(int index) const;
    Variant GetFieldValue(std::string_view fieldName) const;
    void GetFieldInfo(int index, FieldInfo& info) const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tw::dao
