// Field values read back from a recordset, and their text forms.
#include "dao/dao.h"
#include "valuetext/value_text.h"

namespace tw::dao {

namespace {
using valuetext::CurrencyText;
using valuetext::HexText;
using valuetext::ShortestDoubleText;
using valuetext::ShortestSingleText;
using valuetext::StoredDateText;

// Shared empty values that AsText and AsBytes can return by reference when the variant holds
// another kind; they last for the whole program.
const std::string kEmptyText;
const Variant::Bytes kEmptyBytes;

// Merges the lambdas into one visitor; the deduction guide below lets Overload{...} infer its
// types.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;
}  // namespace

// Integer kinds are widened. Currency gives its raw ten-thousandths, so 1.5 comes back as 15000.
// Float, double, date, text, bytes and null fall to the generic case and give 0.
std::int64_t Variant::AsInt64() const {
    return std::visit(Overload{[](bool b) -> std::int64_t { return b ? 1 : 0; },
                               [](std::uint8_t v) -> std::int64_t { return v; },
                               [](std::int16_t v) -> std::int64_t { return v; },
                               [](std::int32_t v) -> std::int64_t { return v; },
                               [](Currency c) -> std::int64_t { return c.value; },
                               [](const auto&) -> std::int64_t { return 0; }},
                      m_value);
}

// Currency is divided by 10000 here, unlike in AsInt64, so 15000 stored gives 1.5. A date gives
// its OLE day number, and text, bytes and null give 0.0.
double Variant::AsDouble() const {
    return std::visit(
        Overload{
            [](bool b) -> double { return b ? 1.0 : 0.0; },
            [](std::uint8_t v) -> double { return v; }, [](std::int16_t v) -> double { return v; },
            [](std::int32_t v) -> double { return v; },
            [](Currency c) -> double { return static_cast<double>(c.value) / 10000.0; },
            [](float v) -> double { return v; }, [](double v) -> double { return v; },
            [](OleDate d) -> double { return d.value; }, [](const auto&) -> double { return 0.0; }},
        m_value);
}

const std::string& Variant::AsText() const {
    // Anything that is not text, null included, gives the empty string, so this cannot tell null
    // from empty text.
    if (const auto* s = std::get_if<std::string>(&m_value)) return *s;
    return kEmptyText;
}

const Variant::Bytes& Variant::AsBytes() const {
    if (const auto* b = std::get_if<Bytes>(&m_value)) return *b;
    return kEmptyBytes;
}

std::string Variant::ToText() const {
    // Null prints as the word NULL, which a text value "NULL" also prints. A bool prints as 1 or
    // 0, and GUID and decimal values return their stored text.
    return std::visit(Overload{[](std::monostate) -> std::string { return "NULL"; },
                               [](bool b) -> std::string { return b ? "1" : "0"; },
                               [](std::uint8_t v) -> std::string { return std::to_string(v); },
                               [](std::int16_t v) -> std::string { return std::to_string(v); },
                               [](std::int32_t v) -> std::string { return std::to_string(v); },
                               [](Currency c) -> std::string { return CurrencyText(c.value); },
                               [](float v) -> std::string { return ShortestSingleText(v); },
                               [](double v) -> std::string { return ShortestDoubleText(v); },
                               [](OleDate d) -> std::string { return StoredDateText(d.value); },
                               [](const std::string& s) -> std::string { return s; },
                               [](const Bytes& b) -> std::string { return HexText(b); },
                               [](const GuidText& g) -> std::string { return g.text; },
                               [](const DecimalText& d) -> std::string { return d.text; }},
                      m_value);
}

}  // namespace tw::dao
