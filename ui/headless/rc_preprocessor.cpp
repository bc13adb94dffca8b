// The resource scripts' preprocessor: includes, object- and function-like
// defines, and conditionals, within bounds on depth and work that keep a
// hostile script from exhausting the stack, memory or time.
#include "ui/headless/rc_internal.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

namespace ui::rc::detail {

namespace {

// Turns a script and the files it includes into one flat token list with defines replaced.
// ProcessFile drives a Lexer: a '#' at a line start goes to Directive, which updates the macro
// table and the conditional stack or recurses through Include, and other text in active groups
// goes through Expand into the output. The macro table, work counter and output are shared by all
// files, while the conditional stack belongs to one file. IntegerDefines reads the table that Run
// leaves behind, so it is called after Run.
struct Macro {
    std::vector<Token> body;
    bool functionLike = false;
    Location where;
};

// One open #if group. It can be active only if the group around it is, and `taken` ensures that at
// most one of its branches is read.
struct Conditional {
    Location where;
    std::string directive;
    bool parentActive = true;
    bool active = true;
    bool taken = false;  // a branch of this group was chosen already
    bool sawElse = false;
};

// A final newline does not start another line: "a\nb\n" gives 1 + 2 - 1 = 2, and empty text gives
// 1.
int LastLine(std::string_view text) {
    int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() == '\n') {
        --lines;
    }
    return lines;
}

}  // namespace

class Preprocessor::Impl {
public:
    explicit Impl(const IncludeResolver& resolve) : resolve_(resolve) {}

    // The script's tokens with defines expanded, ending with an End token.
    std::vector<Token> Run(std::string_view text) {
        ProcessFile(text, nullptr, 0);
        // Added here and not in ProcessFile, because an included file must not end the token
        // stream.
        Token end;
        end.where = {nullptr, LastLine(text)};
        tokens_.push_back(end);
        // Moves the list out, so Run is meant for one call. The tokens' locations point into
        // fileNames_, so this object must outlive any use of them.
        return std::move(tokens_);
    }

    // Every define whose value is an integer expression, as it stands at the
    // end of the script. Others (text, function-like) only fail where used.
    std::map<std::string, std::int64_t> IntegerDefines() {
        std::map<std::string, std::int64_t> values;
        for (const auto& [name, macro] : macros_) {
            if (macro.functionLike || macro.body.empty()) {
                continue;
            }
            try {
                std::vector<Token> expanded;
                // Starts with the define's own name hidden and at depth 1, as if a use of it were
                // being expanded, so a define that mentions itself does not recurse.
                std::vector<const std::string*> hidden{&name};
                for (const Token& token : macro.body) {
                    Expand(token, expanded, hidden, 1);
                }
                Token end;
                end.where = macro.where;
                expanded.push_back(end);
                Cursor cursor(expanded);
                const std::int64_t value = Evaluator(cursor, NameRule::Known).Expression();
                // Leftover tokens mean the body is more than one expression: "1 2" is dropped
                // without an error.
                if (cursor.AtEnd()) {
                    values[name] = value;
                }
            } catch (const ParseError&) {
                // Not an integer; the script may still never use it. Running
                // out of work is the script's fault, not this define's.
                if (work_ > workBudget_) {
                    throw;
                }
            }
        }
        return values;
    }

private:
    void ProcessFile(std::string_view text, const std::string* file, int depth) {
        // Each inclusion enlarges the shared budget before its tokens are read; 100 bytes add 6400
        // units.
        workBudget_ += kExpansionWorkPerByte * text.size();
        Lexer lexer(text, file, 1);
        // Local to the file, so an included file can neither close its includer's group nor leave
        // one open.
        std::vector<Conditional> conditionals;
        std::vector<const std::string*> hidden;
        while (lexer.SkipBlanks()) {
            // Directives are read in excluded groups too; otherwise nested groups and the closing
            // #endif would be missed.
            if (lexer.AtLineStart() && lexer.Peek() == '#') {
                // Taken before reading, since continued lines and comments move the lexer's line
                // on.
                const Location where = lexer.Here();
                lexer.Advance();
                const std::string directive = lexer.ReadDirective();
                Directive(directive, where, file, conditionals, depth);
                continue;
            }
            if (!conditionals.empty() && !conditionals.back().active) {
                // Excluded text is not tokenized, so it may hold characters that Next would
                // refuse.
                lexer.SkipExcluded();
                continue;
            }
            Expand(lexer.Next(), tokens_, hidden, 0);
        }
        if (!conditionals.empty()) {
            Fail(conditionals.back().where, "#" + conditionals.back().directive + " has no #endif");
        }
    }

    void Directive(std::string_view text, const Location& where, const std::string* file,
                   std::vector<Conditional>& conditionals, int depth) {
        // The text has no newlines left, so every token of the directive gets the line of its '#'.
        Lexer line(text, where.file, where.line);
        if (!line.SkipBlanks()) {
            return;  // a lone '#'
        }
        const std::string name = line.ReadName();
        const bool active = conditionals.empty() || conditionals.back().active;
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            Conditional group;
            group.where = where;
            group.directive = name;
            // Inside an excluded group the condition is not evaluated, so it may even be
            // malformed; the group is pushed only to pair with its #endif.
            if (!active) {
                group.parentActive = false;
                group.active = false;
                group.taken = true;
            } else {
                // For #ifndef X with X undefined, IsDefined is false and so is the name
                // comparison; false == false makes the branch active.
                const bool value = name == "if"
                                       ? Condition(line, where)
                                       : (IsDefined(line, where, name) == (name == "ifdef"));
                group.active = value;
                group.taken = value;
            }
            conditionals.push_back(std::move(group));
            return;
        }
        if (name == "elif" || name == "else" || name == "endif") {
            if (conditionals.empty()) {
                Fail(where, "#" + name + " without #if");
            }
            Conditional& group = conditionals.back();
            if (name == "endif") {
                conditionals.pop_back();
                return;
            }
            if (group.sawElse) {
                Fail(where, "#" + name + " after #else");
            }
            if (name == "else") {
                group.sawElse = true;
                group.active = group.parentActive && !group.taken;
                // Reached for #elif. Once a branch was taken, later conditions are not evaluated,
                // so an error in them goes unreported.
                group.taken = true;
            } else if (group.parentActive && !group.taken) {
                group.active = Condition(line, where);
                group.taken = group.active;
            } else {
                group.active = false;
            }
            return;
        }
        // Comes after the conditionals, which must be tracked regardless; other directives, even
        // unknown ones, are ignored in excluded groups.
        if (!active) {
            return;
        }
        if (name == "include") {
            Include(line, where, depth);
        } else if (name == "define") {
            Define(line, where);
        } else if (name == "undef") {
            line.SkipBlanks();
            const std::string macro = line.ReadName();
            if (macro.empty()) {
                Fail(where, "#undef needs a macro name");
            }
            macros_.erase(macro);
        } else if (name == "pragma") {
            // Other pragmas (code_page) change nothing for this reader.
            line.SkipBlanks();
            if (line.ReadName() == "once" && file != nullptr) {
                onceFiles_.insert(*file);
            }
        } else if (name == "error") {
            Fail(where, "#error" + std::string(line.Rest()));
        } else {
            // With no name after the '#', as in "#123", the message shows the whole text.
            Fail(where, "unknown preprocessor directive '#" +
                            Shorten(name.empty() ? text : std::string_view(name)) + "'");
        }
    }

    bool IsDefined(Lexer& line, const Location& where, const std::string& directive) {
        line.SkipBlanks();
        const std::string macro = line.ReadName();
        if (macro.empty()) {
            Fail(where, "#" + directive + " needs a macro name");
        }
        // An empty or function-like define counts as defined too.
        return macros_.count(macro) != 0;
    }

    bool Condition(Lexer& line, const Location& where) {
        // Tokens are collected unexpanded first, because the operand of `defined` must stay a
        // name: with A defined as 5, defined(A) would otherwise become defined(5).
        std::vector<Token> raw;
        while (line.SkipBlanks()) {
            raw.push_back(line.Next());
        }
        std::vector<Token> expanded;
        std::vector<const std::string*> hidden;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i].kind != TokenKind::Name || raw[i].text != "defined") {
                Expand(raw[i], expanded, hidden, 0);
                continue;
            }
            std::size_t next = i + 1;
            const bool parenthesized =
                next < raw.size() && raw[next].kind == TokenKind::Punct && raw[next].text == "(";
            if (parenthesized) {
                ++next;
            }
            if (next >= raw.size() || raw[next].kind != TokenKind::Name) {
                Fail(where, "'defined' needs a macro name");
            }
            Token known;
            known.kind = TokenKind::Number;
            known.value = macros_.count(raw[next].text) != 0 ? 1 : 0;
            known.where = where;
            expanded.push_back(known);
            if (parenthesized) {
                ++next;
                if (next >= raw.size() || raw[next].kind != TokenKind::Punct ||
                    raw[next].text != ")") {
                    Fail(where, "missing ')' after 'defined('");
                }
            }
            // Lands on the last token used, and the loop's ++i steps past it. For "defined ( A )"
            // at i = 0, next ends at 3.
            i = next;
        }
        // Also reached when the condition consists only of defines with empty values.
        if (expanded.empty()) {
            Fail(where, "#if needs a condition");
        }
        Token end;
        end.where = where;
        // Cursor relies on a closing End token to know where to stop.
        expanded.push_back(end);
        Cursor cursor(expanded);
        const std::int64_t value = Evaluator(cursor, NameRule::Zero, true).Expression();
        if (!cursor.AtEnd()) {
            Fail(where, "unexpected " + Describe(cursor.Peek()) + " in the condition");
        }
        return value != 0;
    }

    void Include(Lexer& line, const Location& where, int depth) {
        line.SkipBlanks();
        if (line.Peek() == '<') {
            return;  // system headers: the reader knows the Win32 constants itself
        }
        if (line.Peek() != '"') {
            Fail(where, "#include needs a quoted file name");
        }
        line.Advance();
        const std::optional<std::string> name = line.ReadRawUntil('"');
        if (!name || name->empty()) {
            Fail(where, "#include has no complete file name");
        }
        if (onceFiles_.count(*name) != 0) {
            return;
        }
        // The main script is at depth 0, so files at depths 1 to 16 are read and a 17th level
        // fails. This also stops a file that includes itself.
        if (depth + 1 > kMaxIncludeDepth) {
            Fail(where, "#include \"" + Shorten(*name) + "\" is nested too deeply");
        }
        std::optional<std::string> content;
        if (resolve_) {
            content = resolve_(*name);
        }
        if (!content) {
            Fail(where, "cannot open include file \"" + Shorten(*name) + "\"");
        }
        fileNames_.push_back(*name);
        // Tokens own their text, so `content` may go away once this returns; only the file name
        // has to stay.
        ProcessFile(*content, &fileNames_.back(), depth + 1);
    }

    void Define(Lexer& line, const Location& where) {
        line.SkipBlanks();
        const std::string name = line.ReadName();
        if (name.empty()) {
            Fail(where, "#define needs a macro name");
        }
        Macro macro;
        macro.where = where;
        // No blanks are skipped before this test: "A(x)" is function-like, while "A (1)" is a
        // plain define with the value (1).
        if (line.Peek() == '(') {
            macro.functionLike = true;  // refused where it is used
        } else {
            // The body is stored unexpanded, so names in it take the definitions in force where
            // the define is used.
            while (line.SkipBlanks()) {
                macro.body.push_back(line.Next());
            }
        }
        // A second #define of the same name replaces the first without complaint.
        macros_[name] = std::move(macro);
    }

    // Appends `token` to `out`, replacing defined names by their values. A
    // define is not expanded again inside its own value, as in C.
    void Expand(const Token& token, std::vector<Token>& out,
                std::vector<const std::string*>& hidden, int depth) {
        ExpandAt(token, token.where, out, hidden, depth);
    }

    // Expanded tokens take the location of the name they replace.
    void ExpandAt(const Token& token, const Location& where, std::vector<Token>& out,
                  std::vector<const std::string*>& hidden, int depth) {
        if (token.kind == TokenKind::Name) {
            const auto found = macros_.find(token.text);
            // Compares addresses of map keys, which is enough because a name has one key and the
            // table does not change during an expansion.
            if (found != macros_.end() &&
                std::find(hidden.begin(), hidden.end(), &found->first) == hidden.end()) {
                const Macro& macro = found->second;
                if (macro.functionLike) {
                    Fail(where,
                         "function-like macro '" + Shorten(token.text) + "' is not supported");
                }
                // The depth limit guards the stack, the budget guards time. Each expansion costs a
                // unit even if its body is empty, so defines that double at each level run out
                // early.
                if (depth >= kMaxMacroDepth || ++work_ > workBudget_) {
                    Fail(where, "macro '" + Shorten(token.text) + "' expands too far");
                }
                hidden.push_back(&found->first);
                for (const Token& part : macro.body) {
                    ExpandAt(part, where, out, hidden, depth + 1);
                }
                // Hidden only while its own body is expanded, so in "A A" both uses are replaced.
                hidden.pop_back();
                return;
            }
        }
        // Tested before the append, so a list holds at most 1048576 tokens.
        if (out.size() >= kMaxTokens) {
            Fail(where, "the script has more than " + std::to_string(kMaxTokens) + " tokens");
        }
        // Tokens written directly in the script, at depth 0, are free. With "#define A 1", one use
        // of A costs 2: the expansion and the token it yields.
        if (depth > 0 && ++work_ > workBudget_) {
            Fail(where, "the defines used here expand too far");
        }
        out.push_back(token);
        out.back().where = where;
    }

    // Held by reference, so the resolver passed to the constructor must outlive Run.
    const IncludeResolver& resolve_;
    std::map<std::string, Macro> macros_;
    std::deque<std::string> fileNames_;  // stable addresses for token locations
    std::set<std::string> onceFiles_;
    std::vector<Token> tokens_;
    // Not reset between files or between Run and IntegerDefines, so the limit covers their total.
    std::size_t work_ = 0;
    std::size_t workBudget_ = kBaseExpansionWork;
};

Preprocessor::Preprocessor(const IncludeResolver& resolve)
    : impl_(std::make_unique<Impl>(resolve)) {}

Preprocessor::~Preprocessor() = default;

std::vector<Token> Preprocessor::Run(std::string_view text) {
    return impl_->Run(text);
}

std::map<std::string, std::int64_t> Preprocessor::IntegerDefines() {
    return impl_->IntegerDefines();
}

}  // namespace ui::rc::detail
