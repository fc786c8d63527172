/*
 * Copies the analyses of four named stockpiles from an outside ODBC database into the local
 * Stockpile table. The user picks and confirms the source, ReadOutsideRows then fetches and checks
 * the whole result, and one transaction writes the rows that passed. A bad value does not stop the
 * run: its sentence travels in the row's refusal text and ends up in the result. Query, column
 * list and kOutsideElements share one column order, because values are picked by position.
 */
#include "import/RefreshActual.h"

#include "base/InputRules.h"
#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"
#include "database/Database.h"
#include "database/Odbc.h"
#include "database/Recordset.h"
#include "database/Transaction.h"
#include "import/OdbcRows.h"
#include "messages/InputRefusal.h"
#include "messages/UserInterface.h"

#include <array>
#include <optional>

namespace kalvera {

// The select list must stay in step with ReadOutsideRows: Name, Source, Quantity, then the
// elements in the order of kOutsideElements. There is no order by, so the data source decides the
// row order.
const char* const kActualStockpilesQuery =
    "select Name, Source,Quantity,Titration,SiO2,Al2O3,Fe2O3,CaO,MgO,LOI,SO3,K2O,Na2O,TiO2,P2O5,MS,MA,LSF,"
    "C3S,C2S,C3A,NaEq,CostFactor,C4AF from stkpiles where (Name = 'Actual 1' or Name='Actual 2' or "
    "Name='Actual 3' or Name='Actual 4');";

namespace {

// The outside columns after Name, Source and Quantity, in query order: element indexes.
constexpr std::array<int, 21> kOutsideElements = {Titration, SiO2, Al2O3, Fe2O3, CaO,  MgO,        LOI,
                                                  SO3,       K2O,  Na2O,  TiO2,  P2O5, MS,         MA,
                                                  LSF,       C3S,  C2S,   C3A,   NaEq, CostFactor, C4AF};

// One outside row after checking. An empty source or quantity means that the local value is kept;
// values is indexed by element, not by query column.
struct OutsideRow {
    std::string name;
    std::optional<std::string> source;
    std::optional<double> quantity;
    std::array<double, kElementCount> values{};
    std::string refusal; // why the row may not be stored, empty when it may
};

// The sentence refusing an outside number, or "" when the number may be stored.
std::string NumberRefusal(const Variant& value, const std::string& field, NumberField kind) {
    // Null is no fault here; the callers turn it into a kept local value or a missing element.
    if (value.IsNull())
        return {};
    // QueryRows leaves a text in a number column when it does not parse as a number.
    if (value.GetKind() == Variant::Kind::Text)
        return FormatMessage(msg::NotANumber, {field});
    const NumberFault fault = CheckNumber(value.ToDouble(), kind);
    return fault == NumberFault::None ? std::string() : RefusalText(field, fault);
}

std::vector<OutsideRow> ReadOutsideRows(odbc::OdbcConnection& connection) {
    std::vector<odbc::QueryRows::Column> columns{
        {"Name", FieldType::Text}, {"Source", FieldType::Text}, {"Quantity", FieldType::Double}};
    // Appended in array order, so element i lands in query column i + 3.
    for (int e : kOutsideElements)
        columns.push_back({std::string(ElementFieldName(e)), FieldType::Single});
    odbc::QueryRows query(connection, kActualStockpilesQuery, std::move(columns));
    std::vector<OutsideRow> rows;
    for (std::vector<Variant> values; query.Next(values);) {
        OutsideRow row;
        row.name = values[0].IsNull() ? std::string() : values[0].Text();
        if (!values[1].IsNull())
            row.source = values[1].Text();
        // The first fault found is the one reported: the later checks run only while refusal is
        // empty.
        if (const TextFault fault = row.source ? CheckText(*row.source) : TextFault::None;
            fault != TextFault::None)
            row.refusal = RefusalText("Source", fault);
        if (row.refusal.empty())
            row.refusal = NumberRefusal(values[2], "Quantity", {false, true});
        if (row.refusal.empty() && !values[2].IsNull())
            row.quantity = values[2].ToDouble();
        // The offset skips Name, Source and Quantity: Titration (i = 0) is values[3] and C4AF (i =
        // 20) is values[23].
        for (size_t i = 0; i < kOutsideElements.size(); ++i) {
            const Variant& value = values[i + 3];
            const std::string field(ElementFieldName(kOutsideElements[i]));
            if (row.refusal.empty())
                row.refusal = NumberRefusal(value, field, {true, false});
            row.values[kOutsideElements[i]] =
                value.IsNull() || !row.refusal.empty() ? kMissing : value.ToDouble();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

RefreshActualResult RefreshActualStockpiles(Database& db, UserInterface& ui) {
    RefreshActualResult result;
    std::string connectionString;
    if (!ui.ChooseDataSource(connectionString) || connectionString.empty())
        return result;

    odbc::OdbcEnvironment env;
    odbc::OdbcConnection connection(env, connectionString);
    // Leaves before the question is asked, with done still false and nothing written.
    if (connection.ConnectString().empty())
        return result;
    if (!ui.Ask(msg::ReplaceActualStockpiles,
                {connection.DatabaseName(), odbc::MaskPasswords(connection.ConnectString())}))
        return result;

    // The outside result is read whole before the first local write.
    const std::vector<OutsideRow> rows = ReadOutsideRows(connection);

    // Opened after the outside read, so a driver failure there happens before any local change. An
    // exception in the loop skips Commit.
    Transaction transaction(db);
    for (const OutsideRow& row : rows) {
        Recordset local = Recordset::OpenQuery(
            db,
            "Select [Name], [Source], [Quantity], [Titration], [SiO2], [Al2O3], [Fe2O3], [CaO], [MgO], "
            "[LOI], "
            "[SO3], [K2O], [Na2O], [TiO2], [P2O5], [MS], [MA], [LSF], [C3S], [C2S], [C3A], [NaEq], "
            "[CostFactor], [C4AF] From [Stockpile] Where [Name] = ?",
            {Variant(row.name)});
        // Tested before the refusal, so a bad row without a local stockpile is listed in missing
        // and not in refused.
        if (local.IsEOF()) {
            result.missing.push_back(row.name);
            continue;
        }
        if (!row.refusal.empty()) {
            result.refused.push_back({row.name, row.refusal});
            continue;
        }
        // A copy, since rows is const and the derived elements are computed in place from the
        // oxides.
        std::array<double, kElementCount> values = row.values;
        ComputeDerivedElements(values, 0.0);
        local.Edit();
        local.SetField("Name", Variant(row.name));
        if (row.source)
            local.SetField("Source", Variant(*row.source));
        if (row.quantity)
            local.SetField("Quantity", Variant(*row.quantity));
        // Writes the derived elements as well, from the recomputed array and not as the outside
        // table gave them. Elements outside this list are not touched.
        for (int e : kOutsideElements)
            local.SetField(ElementFieldName(e), Variant(static_cast<float>(values[e])));
        local.Update();
        result.refreshed.push_back(row.name);
    }
    // done is set after the commit, so a commit that throws never reports success.
    transaction.Commit();
    result.done = true;
    return result;
}

} // namespace kalvera
