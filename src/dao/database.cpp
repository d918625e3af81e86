#include "dao/dao.h"

namespace tw::dao {

namespace {
bool g_layerStarted = false;
[[noreturn]] void NotYet(const char* what) { throw DaoException(std::string(what) + ": not available yet"); }
}  // namespace

void DaoInit() { g_layerStarted = true; }
void DaoTerm() { g_layerStarted = false; }
bool DaoIsInitialized() { return g_layerStarted; }

struct Database::Impl {
    std::string path;
    bool open = false;
};

Database::Database() : m_impl(std::make_unique<Impl>()) {}
Database::~Database() = default;
bool Database::IsOpen() const { return m_impl->open; }
void Database::Create(const std::string&, std::string_view, int) { NotYet("Create"); }
void Database::Open(const std::string&, bool, bool, std::string_view) { NotYet("Open"); }
void Database::Close() { m_impl->open = false; }
void Database::Execute(std::string_view, int) { NotYet("Execute"); }
long Database::NewPassword(std::string_view, std::string_view) { return -1; }
std::vector<std::string> Database::TableNames() const { return {}; }
const std::string& Database::Path() const { return m_impl->path; }

struct Recordset::Impl {
    Database* db = nullptr;
};

Recordset::Recordset(Database* database) : m_impl(std::make_unique<Impl>()) { m_impl->db = database; }
Recordset::~Recordset() = default;
void Recordset::Open(int, std::string_view, int) { NotYet("Open"); }
bool Recordset::IsOpen() const { return false; }
void Recordset::Close() {}
void Recordset::AddNew() { NotYet("AddNew"); }
void Recordset::Update() { NotYet("Update"); }
void Recordset::SetFieldValue(std::string_view, std::string_view) { NotYet("SetFieldValue"); }
void Recordset::SetFieldValue(std::string_view, std::span<const std::uint8_t>) { NotYet("SetFieldValue"); }
void Recordset::SetFieldValueNull(std::string_view) { NotYet("SetFieldValueNull"); }
long Recordset::GetRecordCount() const { return 0; }
short Recordset::GetFieldCount() const { return 0; }
bool Recordset::IsEOF() const { return true; }
bool Recordset::IsBOF() const { return true; }
void Recordset::MoveNext() { NotYet("MoveNext"); }
Variant Recordset::GetFieldValue(int) const { NotYet("GetFieldValue"); }
Variant Recordset::GetFieldValue(std::string_view) const { NotYet("GetFieldValue"); }
void Recordset::GetFieldInfo(int, FieldInfo&) const { NotYet("GetFieldInfo"); }

}  // namespace tw::dao
