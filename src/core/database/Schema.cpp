/*
 * Describes the tables of a project database as data and creates them from it. BuildTables puts
 * the list together from small helpers, and ProjectTables keeps it for the other functions.
 * CreateProjectSchema walks the list in order inside one transaction, adding the first stockpile
 * records on the way. FieldDeclaration and CreateTableSql write the SQL for the local engine,
 * while a server gets its statements from PgCreateTableStatements.
 */
#include "database/Schema.h"

#include "chemistry/Elements.h"
#include "database/Database.h"
#include "database/PgSchema.h"
#include "database/Recordset.h"
#include "database/Transaction.h"

namespace kalvera {

namespace {

// Defaults are held without quotes here; FieldDeclaration adds them for text fields.
SchemaField Text(std::string name, std::string defaultValue) {
    return {std::move(name), FieldType::Text, std::move(defaultValue)};
}
SchemaField Double(std::string name, std::string defaultValue) {
    return {std::move(name), FieldType::Double, std::move(defaultValue)};
}
SchemaField Single(std::string name, std::string defaultValue) {
    return {std::move(name), FieldType::Single, std::move(defaultValue)};
}

// The 22 element fields in element order; only CostFactor's default differs between the tables.
void AddElements(std::vector<SchemaField>& fields, const std::string& costFactorDefault) {
    for (int i = 0; i < kElementCount; ++i)
        fields.push_back(
            Single(std::string(ElementFieldName(i)), i == CostFactor ? costFactorDefault : "-1"));
}

// indexed makes Name the primary key, so a name can occur once. The backup table is built without
// it and does not enforce this.
SchemaTable BlastTable(std::string name, bool indexed) {
    SchemaTable table{std::move(name), {}, indexed, "", ""};
    table.fields = {Text("Name", "NewBlast"), Double("East", "-1"), Double("North", "-1"),
                    Double("Elevation", "-1"), Double("Quantity", "0")};
    AddElements(table.fields, "0");
    return table;
}

// Name is no key in these tables, so names may repeat. The two number defaults vary by table:
// Clinker has quantity -1 and cost factor 0, the others 0 and -1.
SchemaTable SourceTable(std::string name, std::string defaultName, std::string quantityDefault,
                        std::string costFactorDefault) {
    SchemaTable table{std::move(name), {}, false, "", ""};
    table.fields = {Text("Name", std::move(defaultName)), Text("Source", "unknown"),
                    Double("Quantity", std::move(quantityDefault))};
    AddElements(table.fields, costFactorDefault);
    return table;
}

// Name is followed by the 13 deviations, the count kBlastStdCount gives: Titration to P2O5 from
// the loop, then Cl on its own. They default to 0, where measured elements default to -1.
SchemaTable StdBlastTable(std::string name, bool indexed, std::string relation, std::string parent) {
    SchemaTable table{
        std::move(name), {Text("Name", "NewBlast")}, indexed, std::move(relation), std::move(parent)};
    for (int i = Titration; i <= P2O5; ++i)
        table.fields.push_back(Single(std::string(ElementFieldName(i)), "0"));
    table.fields.push_back(Single("Cl", "0"));
    return table;
}

// AddElements does not fit here, as coal has only the elements from SiO2 to NaEq in a row. The
// three fields added after them default to 0 instead of -1.
SchemaTable CoalTable() {
    SchemaTable table{"Coal", {}, false, "", ""};
    table.fields = {Text("Name", "NewCoal"), Double("Quantity", "-1"), Double("BTU", "-1"),
                    Single("Ash", "-1"),     Single("Humidity", "-1"), Single("Volatiles", "-1"),
                    Single("Sulfur", "-1")};
    for (int i = SiO2; i <= NaEq; ++i)
        table.fields.push_back(Single(std::string(ElementFieldName(i)), "-1"));
    table.fields.push_back(Single("CostFactor", "0"));
    table.fields.push_back(Single("C4AF", "0"));
    table.fields.push_back(Single("Cl", "0"));
    return table;
}

// The order is the order of creation, and a table named as parent stands before the one that
// refers to it. The backup tables have neither key nor relation.
std::vector<SchemaTable> BuildTables() {
    SchemaTable additives{"Additives", {Text("Name", "NewAdditive")}, false, "", ""};
    AddElements(additives.fields, "0");
    return {
        BlastTable("Blast", true),
        BlastTable("backup-Blast", false),
        BlastTable("temp-Blast", true),
        SourceTable("Stockpile", "NewStockpile", "0", "-1"),
        SourceTable("backup-Stockpile", "NewStockpile", "0", "-1"),
        SourceTable("Crude", "NewCrude", "0", "-1"),
        SourceTable("Clinker", "NewClinker", "-1", "0"),
        additives,
        StdBlastTable("stdBlast", true, "Blast-stdBlast", "Blast"),
        StdBlastTable("backup-stdBlast", false, "", ""),
        StdBlastTable("temp-stdBlast", true, "tempBlast-tempstdBlast", "temp-Blast"),
        CoalTable(),
    };
}

// Key and relation go on the first field only, which is Name in every table. For Blast it ends in
// PRIMARY KEY; for stdBlast the reference to Blast follows that.
std::string FieldDeclaration(const SchemaTable& table, const SchemaField& field, bool first) {
    const std::string name = QuoteName(field.name);
    std::string sql = name;
    switch (field.type) {
    case FieldType::Text:
        // Text is compared and sorted without regard to case, limited to 50 characters and never empty.
        sql += " TEXT(50) NOT NULL DEFAULT '" + field.defaultValue + "' COLLATE NOCASE CHECK(length(" + name +
               ") BETWEEN 1 AND 50)";
        break;
    case FieldType::Single:
        // Recordset tells single from double fields by these declared types, FLOAT and DOUBLE, so
        // a change here has to be matched in its TypeOfDeclaration.
        sql += " FLOAT NOT NULL DEFAULT " + field.defaultValue;
        break;
    case FieldType::Double:
        sql += " DOUBLE NOT NULL DEFAULT " + field.defaultValue;
        break;
    }
    if (first && table.primaryIndex)
        sql += " PRIMARY KEY";
    // The parent's Name must be unique for the reference to work, so the parent has to be a table
    // with a primary index. Renaming or deleting a blast then carries over to its deviations.
    if (first && !table.parentTable.empty())
        sql += " CONSTRAINT " + QuoteName(table.relationName) + " REFERENCES " +
               QuoteName(table.parentTable) + "([Name]) ON UPDATE CASCADE ON DELETE CASCADE";
    return sql;
}

// The element fields are left unset and take their defaults, -1 for each of them in this table.
void InsertActualStockpiles(Database& db) {
    Recordset stockpiles = Recordset::OpenTable(db, "Stockpile");
    for (const char* name : {"Actual 1", "Actual 2", "Actual 3", "Actual 4"}) {
        stockpiles.AddNew();
        stockpiles.SetField("Name", Variant(name));
        stockpiles.SetField("Source", Variant("Actual"));
        stockpiles.SetField("Quantity", Variant(0.0));
        stockpiles.Update();
    }
}

} // namespace

// Built at the first call and never changed, so the pointers FindProjectTable returns stay valid
// while the program runs.
const std::vector<SchemaTable>& ProjectTables() {
    static const std::vector<SchemaTable> tables = BuildTables();
    return tables;
}

// The name must match exactly, case included; an unknown one gives nullptr.
const SchemaTable* FindProjectTable(const std::string& name) {
    for (const SchemaTable& table : ProjectTables()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// Folds just the letters A to Z, as the NOCASE collation of the text fields does: "NewBLAST"
// becomes "newblast", while the bytes of accented UTF-8 letters stay as they are.
std::string FoldedText(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::vector<std::string> ProjectTableNames() {
    std::vector<std::string> names;
    for (const SchemaTable& table : ProjectTables())
        names.push_back(table.name);
    return names;
}

std::string CreateTableSql(const SchemaTable& table, bool temporary) {
    std::string sql = (temporary ? "CREATE TEMP TABLE " : "CREATE TABLE ") + QuoteName(table.name) + " (";
    for (size_t i = 0; i < table.fields.size(); ++i)
        sql += (i ? ",\n  " : "\n  ") + FieldDeclaration(table, table.fields[i], i == 0);
    return sql + ")";
}

void CreateProjectTable(Database& db, const SchemaTable& table, bool temporary) {
    // The server's statements pass the layer's translation unchanged: their names are quoted already.
    if (db.IsServer()) {
        for (const std::string& statement : PgCreateTableStatements(table, temporary))
            db.Execute(statement);
    } else {
        db.Execute(CreateTableSql(table, temporary));
    }
}

// The commit comes last, so an exception on the way leaves without reaching it.
void CreateProjectSchema(Database& db) {
    Transaction transaction(db);
    for (const SchemaTable& table : ProjectTables()) {
        CreateProjectTable(db, table, false);
        if (table.name == "backup-Stockpile") {
            // Opening Stockpile as a recordset looks up its definition, so definitions read before
            // the table was created must be dropped first.
            db.InvalidateTableDefs();
            InsertActualStockpiles(db);
        }
    }
    // The tables created after the stockpile records need the same, so that later lookups see the
    // full schema.
    db.InvalidateTableDefs();
    transaction.Commit();
}

} // namespace kalvera
