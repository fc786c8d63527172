#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// Query text as the server reads it, from the text the layer's callers write for the file engine.
struct ServerQuery {
    std::string text;
    int parameters = 0;           // the number of "?" made "$n"
    bool returnsRowOrder = false; // an INSERT given "RETURNING kv_row", for the last insert's record number
    bool writes = false;          // an INSERT, UPDATE or DELETE, also after a WITH
};

// Translates one or more statements of the file engine's dialect:
//  - [Name] and bare names of the project schema become "Name" in the schema's spelling (the file engine
//    reads names without regard to case; other bracketed names keep theirs);
//  - the rowid of a record becomes the row order column kv_row;
//  - "?" becomes $1, $2, ...;
//  - main.X names the connection's schema, temp.X its temporary tables;
//  - a text field compared (=, <>, <, ...) in WHERE or ON, or sorted in ORDER BY, is folded with lower()
//    on both sides: the file engine compares its texts without regard to ASCII case, and under the C
//    collation of the server's text columns lower() folds ASCII letters only, so both engines find and
//    sort the same names in the same (bytewise, case-folded) order;
//  - an INSERT gains "RETURNING kv_row".
// Quoted texts and comments are copied as they are.
ServerQuery ToServerDialect(std::string_view sql, std::string_view schema);

// The statements of a text of several, split where a semicolon ends one outside quotes and comments;
// blank statements are left out.
std::vector<std::string> SplitStatements(std::string_view sql);

} // namespace kalvera
