// Database: creation, opening, closing, statements and the password.
#include <algorithm>

#include "dao/dao.h"
#include "dao/database_impl.h"
#include "dao/sql.h"
#include "dao/text_codec.h"

namespace tw::dao {

namespace {
bool g_layerStarted = false;

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The value of one "key=value" item of a ";"-separated connect or locale text.
std::optional<std::string> ConnectItem(std::string_view text, std::string_view key) {
    // Scans the items between semicolons; after the last one pos passes text.size() and the loop
    // ends. Keys match without regard to ASCII case, and the value is everything after the first
    // '=', so ConnectItem(";PWD=a=b", "pwd") gives "a=b". An empty text, or one with no matching
    // item, yields nullopt.
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(';', pos), text.size());
        const std::string_view item = text.substr(pos, end - pos);
        const std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && Lower(item.substr(0, eq)) == Lower(key))
            return std::string(item.substr(eq + 1));
        pos = end + 1;
    }
    return std::nullopt;
}

// Jet names: at most 64 characters, no control characters, none of . ! ` [ ], no leading blank.
void CheckName(const std::string& name, const char* what) {
    // Length is counted in UTF-16 units after conversion, so a character outside the basic plane
    // uses two of the kMaxNameChars allowed.
    const std::u16string u = Utf8ToUtf16(name);
    std::string problem;
    if (u.empty())
        problem = "is empty";
    else if (u.size() > jet::jet4::kMaxNameChars)
        problem = "is longer than 64 characters";
    else if (u.front() == u' ')
        problem = "begins with a blank";
    else if (std::any_of(u.begin(), u.end(), [](char16_t c) {
                 return c < 0x20 || c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']';
             }))
        problem = "holds a character that names cannot hold (. ! ` [ ] or a control character)";
    if (!problem.empty())
        throw DaoException(std::string("The ") + what + " name \"" + name + "\" " + problem);
}
}  // namespace

void DaoInit() { g_layerStarted = true; }
void DaoTerm() { g_layerStarted = false; }
bool DaoIsInitialized() { return g_layerStarted; }

Database::Database() : m_impl(std::make_unique<Impl>()) {}
Database::~Database() = default;

bool Database::IsOpen() const { return m_impl->engine != nullptr; }

Engine& Database::Impl::Require() {
    if (!engine) throw DaoException("The database is not open");
    return *engine;
}

void Database::Create(const std::string& path, std::string_view locale, int options) {
    if (IsOpen()) throw DaoException("The database object is already open");
    // A locale without LANGID or CP passes. LANGID is compared in lower case, so 0X0409 is
    // accepted, while CP must be exactly 1252.
    if (const auto lang = ConnectItem(locale, "LANGID"); lang && Lower(*lang) != "0x0409")
        throw DaoException("Only the general sort order (LANGID=0x0409) is supported");
    if (const auto cp = ConnectItem(locale, "CP"); cp && *cp != "1252")
        throw DaoException("Only code page 1252 is supported");
    // Options other than 0 and 64 are refused before any file is made.
    if (options != 0 && options != 64)
        throw DaoException("Only the Jet 4 format (options 0) is supported");
    m_impl->engine = Engine::Create(path);
    m_impl->path = path;
}

void Database::Open(const std::string& path, bool exclusive, bool readOnly,
                    std::string_view connect) {
    if (IsOpen()) throw DaoException("The database object is already open");
    // An absent PWD item means the empty password, which the engine compares exactly with the one
    // in the header.
    const std::string password = ConnectItem(connect, "PWD").value_or("");
    m_impl->engine = Engine::Open(path, exclusive, readOnly, Utf8ToUtf16(password));
    m_impl->path = path;
}

void Database::Close() {
    if (!m_impl->engine) return;
    // The engine is moved out before it closes, so the object reads as closed even when Close
    // throws; the engine is destroyed at the end of this scope.
    std::unique_ptr<Engine> engine = std::move(m_impl->engine);
    engine->Close();
}

void Database::SkipSyncOnClose() { m_impl->Require().SetSyncOnClose(false); }

void Database::Execute(std::string_view text, int /*options: every statement fails on error*/) {
    Engine& engine = m_impl->Require();
    sql::Statement statement = sql::Parse(text);
    if (std::holds_alternative<sql::Select>(statement))
        throw DaoException("Cannot execute a select query; open a recordset on it");
    // The table name is checked first, then the column count against kMaxColumns, then each column
    // name and duplicates, so the engine sees nothing until every check passes. LayOutColumns runs
    // once all columns are added, before CreateTable builds the stored definition.
    const auto& create = std::get<sql::CreateTable>(statement);
    CheckName(create.table, "table");
    TableDef def;
    def.name = create.table;
    if (create.columns.size() > jet::jet4::kMaxColumns)
        throw DaoException("A table holds at most 255 columns");
    for (const sql::ColumnSpec& spec : create.columns) {
        CheckName(spec.name, "column");
        if (def.Find(spec.name))
            throw DaoException("Column [" + spec.name + "] is defined twice in table [" +
                               create.table + "]");
        def.columns.push_back(MakeColumn(spec.name, spec.type, spec.size, spec.precision,
                                         spec.scale, spec.autoNumber));
    }
    LayOutColumns(def);
    engine.CreateTable(def);
}

long Database::NewPassword(std::string_view oldPassword, std::string_view newPassword) {
    // Failures come back as codes, never as exceptions. Any exception from the engine becomes
    // 3033, the same code the engine returns for a read-only, non-exclusive or closed file.
    if (!m_impl->engine) return 3420;  // object invalid or no longer set
    try {
        return m_impl->engine->ChangePassword(Utf8ToUtf16(oldPassword), Utf8ToUtf16(newPassword));
    } catch (const std::exception&) {
        return 3033;
    }
}

std::vector<std::string> Database::TableNames() const {
    std::vector<std::string> names;
    if (!m_impl->engine) return names;
    // Tables keep the engine's order: load order for an opened file, then creation order. Tables
    // loaded as system or hidden are skipped.
    for (std::size_t i = 0; i < m_impl->engine->TableCount(); ++i)
        if (!m_impl->engine->Table(i).isSystem) names.push_back(m_impl->engine->Table(i).def.name);
    return names;
}

bool Database::HasTable(std::string_view name) const {
    // A closed database answers false without touching the engine; system tables count, because
    // FindTable searches every loaded table.
    return m_impl->engine && m_impl->engine->FindTable(name) != Engine::npos;
}

const std::string& Database::Path() const { return m_impl->path; }

}  // namespace tw::dao
