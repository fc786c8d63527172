/*
 * Rewrites SQL written for the file engine into text a PostgreSQL server reads, working on a flat
 * list of tokens instead of a parse tree. Tokens cuts the text up; ToServerDialect gives each
 * significant token its server spelling, then goes statement by statement to fold text
 * comparisons, note writes and add RETURNING, and finally joins the pieces. The later passes
 * decide by the text as written and put their additions in before and after, so respelling and
 * wrapping do not disturb each other. SplitStatements shares the tokenizer but leaves the dialect
 * alone. The schema's names are gathered once and shared between calls.
 */
#include "database/ServerDialect.h"

#include "database/PgDatabase.h"
#include "database/PgSchema.h"
#include "database/Schema.h"

#include <cctype>
#include <map>
#include <set>

namespace kalvera {

namespace {

// Word is a bare word, keyword or name alike; Name is a quoted one. The clause tests ask for Word,
// so a field written [Order] is not mistaken for the start of ORDER BY.
enum class Kind { Space, Comment, Word, Name, String, Param, Number, Op, End };

// Tokens fills this by position, so the order of the members matters. out stays empty until
// ToServerDialect sets it, and it remains empty for spaces and comments, which are written from
// text.
struct Token {
    Kind kind;
    std::string text;   // as written (for a quoted name: the name without its quotes)
    std::string out;    // as the server reads it
    std::string before; // text put in front of it (an opening "lower(")
    std::string after;  // text put after it
};

// The cast to unsigned char is needed because tolower has no defined result for a negative char,
// which a byte above 127 can be.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Each byte of the input lands in exactly one token, so joining the texts gives the input back,
// apart from the quotes that a Name drops. An unclosed string, name or block comment runs to the
// end of the text instead of failing.
std::vector<Token> Tokens(std::string_view sql) {
    std::vector<Token> tokens;
    size_t i = 0;
    const size_t n = sql.size();
    auto add = [&](Kind kind, size_t start, size_t end) {
        tokens.push_back({kind, std::string(sql.substr(start, end - start)), "", "", ""});
    };
    while (i < n) {
        const char c = sql[i];
        const size_t start = i;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < n && std::isspace(static_cast<unsigned char>(sql[i])))
                ++i;
            add(Kind::Space, start, i);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const size_t end = sql.find('\n', i);
            // The line break stays outside the comment and becomes a Space token, so the comment
            // still ends when the text is joined again.
            i = end == std::string_view::npos ? n : end;
            add(Kind::Comment, start, i);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? n : end + 2;
            add(Kind::Comment, start, i);
        } else if (c == '\'') {
            ++i;
            while (i < n) {
                if (sql[i++] == '\'') {
                    // A doubled quote is a quote inside the string: 'it''s' stays one token.
                    // Ending at the first quote would make two strings of it and could expose a
                    // semicolon or question mark in the rest.
                    if (i < n && sql[i] == '\'') {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            add(Kind::String, start, i);
        } else if (c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : c;
            std::string name;
            ++i;
            while (i < n) {
                const char d = sql[i++];
                if (d == close) {
                    // Double quotes and backticks escape themselves by doubling, so "a""b" gives
                    // the name a"b. Brackets have no such escape, and the first closing one ends
                    // the name.
                    if (close != ']' && i < n && sql[i] == close) {
                        name += close;
                        ++i;
                        continue;
                    }
                    break;
                }
                name += d;
            }
            tokens.push_back({Kind::Name, name, "", "", ""});
        } else if (c == '?') {
            ++i;
            add(Kind::Param, start, i);
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(sql[i]))
                ++i;
            add(Kind::Word, start, i);
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            // A sign belongs to the number just after an exponent letter: 1e-5 is one token, but
            // 1-5 is three. The look back at i - 1 stays within the number, since its first
            // character is a digit or a dot and passes the earlier tests.
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.' ||
                             ((sql[i] == '+' || sql[i] == '-') && (sql[i - 1] == 'e' || sql[i - 1] == 'E'))))
                ++i;
            add(Kind::Number, start, i);
        } else {
            // Two-character operators are taken whole; otherwise "<=" would arrive as "<" and "=",
            // and the operand after "<" would seem to be "=". A single dot is an Op too, which the
            // tests for qualified names rely on.
            static const char* const kPairs[] = {"<=", ">=", "<>", "!=", "==", "||"};
            size_t length = 1;
            for (const char* pair : kPairs)
                if (sql.substr(i, 2) == pair)
                    length = 2;
            i += length;
            add(Kind::Op, start, i);
        }
    }
    return tokens;
}

bool Significant(const Token& token) {
    return token.kind != Kind::Space && token.kind != Kind::Comment;
}

// The names of the project schema by their lower-case form, and which of them are text fields.
struct SchemaNames {
    std::map<std::string, std::string> canonical;
    std::set<std::string> textFields;
};

// Built from ProjectTables on the first call and kept for the life of the program. Text fields are
// known by name alone, not by table, so a name that is text in one table is treated as text
// wherever it appears.
const SchemaNames& ProjectNames() {
    static const SchemaNames names = [] {
        SchemaNames out;
        for (const SchemaTable& table : ProjectTables()) {
            // emplace keeps the first spelling it meets, so if two names differ just in case, the
            // earlier one in table order is used.
            out.canonical.emplace(Lower(table.name), table.name);
            for (const SchemaField& field : table.fields) {
                out.canonical.emplace(Lower(field.name), field.name);
                if (field.type == FieldType::Text)
                    out.textFields.insert(Lower(field.name));
            }
        }
        return out;
    }();
    return names;
}

bool IsNameToken(const Token& token) {
    return token.kind == Kind::Word || token.kind == Kind::Name;
}

bool IsComparison(const Token& token) {
    if (token.kind != Kind::Op)
        return false;
    static const std::set<std::string> kComparisons{"=", "==", "<>", "!=", "<", ">", "<=", ">="};
    return kComparisons.count(token.text) > 0;
}

// One statement's tokens, with their server text set; the indexes are of significant tokens only.
void FoldTextComparisons(std::vector<Token>& tokens, const std::vector<size_t>& sig) {
    const SchemaNames& names = ProjectNames();
    // Looks at the text as written, not at out, so it works for bare and quoted spellings in any
    // case.
    auto isTextField = [&](const Token& token) {
        return IsNameToken(token) && names.textFields.count(Lower(token.text)) > 0;
    };
    // An operand as [first, last] positions in sig; a field may be qualified by its table or alias.
    auto operandEndingAt = [&](size_t k, size_t& first) {
        first = k;
        if (k >= 2 && tokens[sig[k - 1]].kind == Kind::Op && tokens[sig[k - 1]].text == "." &&
            IsNameToken(tokens[sig[k - 2]]))
            first = k - 2;
    };
    auto operandStartingAt = [&](size_t k, size_t& last) {
        last = k;
        if (k + 2 < sig.size() && IsNameToken(tokens[sig[k]]) && tokens[sig[k + 1]].kind == Kind::Op &&
            tokens[sig[k + 1]].text == "." && IsNameToken(tokens[sig[k + 2]]))
            last = k + 2;
    };
    auto foldable = [&](size_t first, size_t last) {
        // The last token decides, because in a qualified operand such as t.Name the field comes
        // after the dot. A parameter or string counts only when it is the whole operand.
        const Token& token = tokens[sig[last]];
        return (first == last && (token.kind == Kind::Param || token.kind == Kind::String)) ||
               isTextField(token);
    };
    // A field's text is folded under its column's C collation; a value is given that collation, or
    // lower() would fold it under the database's own (which may fold more than ASCII letters).
    auto wrap = [&](size_t first, size_t last) {
        // Appended rather than assigned, as a token may hold both ends of the wrap. With a text
        // field Name, "Name = ?" becomes lower("Name") = lower($1 COLLATE "C"), where each operand
        // is one token.
        tokens[sig[first]].before += "lower(";
        tokens[sig[last]].after += isTextField(tokens[sig[last]]) ? ")" : " COLLATE \"C\")";
    };
    // Tells how an "=" or a field name is to be read at this point. A statement starts in Other,
    // where nothing is folded, so a select list or a SET assignment passes unchanged.
    enum class Clause { Other, Predicate, Order } clause = Clause::Other;
    for (size_t k = 0; k < sig.size(); ++k) {
        Token& token = tokens[sig[k]];
        if (token.kind == Kind::Word) {
            const std::string word = Lower(token.text);
            if (word == "where" || word == "on" || word == "having") {
                clause = Clause::Predicate;
                continue;
            }
            if (word == "order" && k + 1 < sig.size() && Lower(tokens[sig[k + 1]].text) == "by") {
                clause = Clause::Order;
                // Steps over BY, so the next token looked at is the first sort term.
                ++k;
                continue;
            }
            // Words that end a condition or a sort list. SET matters most: in "UPDATE t SET Name =
            // ?" the "=" assigns, and a lower() around its left side would not be valid SQL.
            static const std::set<std::string> kEnds{"select", "from",      "set",   "limit",
                                                     "group",  "returning", "union", "values",
                                                     "into",   "offset",    "join"};
            if (kEnds.count(word)) {
                clause = Clause::Other;
                continue;
            }
        }
        if (clause == Clause::Order && isTextField(token)) {
            // Not when it is the qualifier of a field rather than the field.
            if (k + 1 < sig.size() && tokens[sig[k + 1]].text == ".")
                continue;
            // Starts the wrap at the qualifier if there is one: "ORDER BY t.Name DESC" gives
            // lower(t."Name") DESC, with the direction left outside the call.
            size_t first = k;
            operandEndingAt(k, first);
            wrap(first, k);
        } else if (clause == Clause::Predicate && k > 0 && k + 1 < sig.size() &&
                   (IsComparison(token) || (token.kind == Kind::Word && Lower(token.text) == "like"))) {
            const bool like = token.kind == Kind::Word;
            // "x NOT LIKE y": the left operand ends before the NOT.
            const size_t leftLast = like && k >= 2 && tokens[sig[k - 1]].kind == Kind::Word &&
                                            Lower(tokens[sig[k - 1]].text) == "not"
                                        ? k - 2
                                        : k - 1;
            size_t leftFirst = leftLast, rightLast = k + 1;
            operandEndingAt(leftLast, leftFirst);
            operandStartingAt(k + 1, rightLast);
            const bool leftText = isTextField(tokens[sig[leftLast]]);
            const bool rightText = isTextField(tokens[sig[rightLast]]);
            // With no text field on either side the comparison stays as it is, so a number
            // compared with a parameter is not passed to lower(), which takes text.
            if (!leftText && !rightText)
                continue;
            if (leftText || foldable(leftFirst, leftLast))
                wrap(leftFirst, leftLast);
            if (rightText || foldable(k + 1, rightLast))
                wrap(k + 1, rightLast);
            // The file engine's LIKE has no escape character unless one is named; the server's has "\".
            if (like && !(rightLast + 1 < sig.size() && Lower(tokens[sig[rightLast + 1]].text) == "escape"))
                tokens[sig[rightLast]].after += " ESCAPE ''";
            // Goes on behind the right operand, whose tokens have been dealt with.
            k = rightLast;
        }
    }
}

// Whether one statement's tokens write: it begins with INSERT, UPDATE or DELETE, or is a WITH that
// holds one of them (after its lists of rows, or within them on a server).
bool Writes(const std::vector<Token>& tokens, const std::vector<size_t>& statement) {
    // Takes a word already in lower case.
    const auto isWrite = [](const std::string& word) {
        return word == "insert" || word == "update" || word == "delete";
    };
    // The statement must hold at least one token; ToServerDialect passes no empty ones.
    const std::string first = Lower(tokens[statement.front()].text);
    if (first != "with")
        return isWrite(first);
    for (size_t k : statement)
        if (tokens[k].kind == Kind::Word && isWrite(Lower(tokens[k].text)))
            return true;
    return false;
}

} // namespace

// Cuts at semicolon tokens, so one inside a string, name or comment does not split. "DELETE FROM
// [a;b]; ;" gives one statement, as the second piece holds just a space.
std::vector<std::string> SplitStatements(std::string_view sql) {
    std::vector<std::string> statements;
    std::string current;
    bool blank = true;
    for (const Token& token : Tokens(sql)) {
        if (token.kind == Kind::Op && token.text == ";") {
            if (!blank)
                statements.push_back(current);
            current.clear();
            blank = true;
            continue;
        }
        if (token.kind == Kind::Name) {
            // Re-quoted as it was read: brackets keep the name whatever it holds.
            current += "[" + token.text + "]";
        } else {
            current += token.text;
        }
        // Spaces and comments leave a piece blank, so a trailing comment alone does not become a
        // statement.
        blank = blank && !Significant(token);
    }
    if (!blank)
        statements.push_back(current);
    return statements;
}

ServerQuery ToServerDialect(std::string_view sql, std::string_view schema) {
    const SchemaNames& names = ProjectNames();
    std::vector<Token> tokens = Tokens(sql);
    // Positions of the tokens that are neither space nor comment. Neighbours in this list are
    // neighbours in the grammar, however the text is laid out.
    std::vector<size_t> sig;
    for (size_t i = 0; i < tokens.size(); ++i)
        if (Significant(tokens[i]))
            sig.push_back(i);
    ServerQuery query;
    for (size_t k = 0; k < sig.size(); ++k) {
        Token& token = tokens[sig[k]];
        const bool qualifies =
            k + 1 < sig.size() && tokens[sig[k + 1]].text == "." && tokens[sig[k + 1]].kind == Kind::Op;
        switch (token.kind) {
        case Kind::Word: {
            const std::string word = Lower(token.text);
            // The order of these tests is the order of precedence: rowid and the two schema
            // prefixes come before the project's names. main and temp are translated just before a
            // dot, so elsewhere they are ordinary words.
            if (word == "rowid") {
                token.out = kRowOrderColumn;
            } else if (word == "main" && qualifies) {
                token.out = PgQuoteName(schema);
            } else if (word == "temp" && qualifies) {
                token.out = "pg_temp";
            } else if (auto it = names.canonical.find(word); it != names.canonical.end()) {
                token.out = PgQuoteName(it->second);
            } else {
                token.out = token.text;
            }
            break;
        }
        case Kind::Name: {
            auto it = names.canonical.find(Lower(token.text));
            // The server folds unquoted names to lower case, so a quoted name must carry the
            // schema's exact spelling. A name the schema does not know keeps the one it was
            // written with.
            token.out = PgQuoteName(it != names.canonical.end() ? it->second : token.text);
            break;
        }
        case Kind::Param:
            // Numbering runs on through all statements of the text: "a = ?; b = ?" uses $1 and $2,
            // and parameters ends at 2.
            token.out = "$" + std::to_string(++query.parameters);
            break;
        case Kind::Op:
            token.out = token.text == "==" ? "=" : token.text;
            break;
        default:
            token.out = token.text;
            break;
        }
    }
    // Statement by statement: the folding of text comparisons, and an INSERT's RETURNING.
    size_t begin = 0;
    // Runs one step past the last token, so a final statement without a semicolon is handled as
    // well.
    for (size_t k = 0; k <= sig.size(); ++k) {
        const bool end = k == sig.size() || (tokens[sig[k]].kind == Kind::Op && tokens[sig[k]].text == ";");
        if (!end)
            continue;
        // Skips the empty stretch between two semicolons or after the last one, which would have
        // no front token to look at.
        if (begin < k) {
            std::vector<size_t> statement(sig.begin() + static_cast<std::ptrdiff_t>(begin),
                                          sig.begin() + static_cast<std::ptrdiff_t>(k));
            // Must come before RETURNING is added. Both append to after, and a closing parenthesis
            // of lower() would otherwise land behind the RETURNING clause.
            FoldTextComparisons(tokens, statement);
            query.writes = query.writes || Writes(tokens, statement);
            if (tokens[statement.front()].kind == Kind::Word &&
                Lower(tokens[statement.front()].text) == "insert") {
                // Attached to the last significant token and not to the end of the text, where a
                // trailing line comment would swallow it. An INSERT gets it only when it begins
                // the statement, not behind a WITH.
                tokens[statement.back()].after += std::string(" RETURNING ") + kRowOrderColumn;
                query.returnsRowOrder = true;
            }
        }
        begin = k + 1;
    }
    for (const Token& token : tokens) {
        query.text += token.before;
        query.text += Significant(token) ? token.out : token.text;
        query.text += token.after;
    }
    return query;
}

} // namespace kalvera
