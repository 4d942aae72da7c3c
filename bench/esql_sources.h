// Paired embedded-SQL sources for the preprocessor benchmarks: the same C text and the same
// statement mix written once for tarnc (.ec) and once for ecpg (.pgc), so that both
// preprocessors do the same job.
#ifndef BENCH_ESQL_SOURCES_H
#define BENCH_ESQL_SOURCES_H

#include <string>

namespace kit_bench {

struct esql_mix {
    int c_lines = 1;      // plain C lines
    int statements = 0;   // SQL statements, spread over the C lines
    bool definitions = false;   // the definition-heavy statements instead of the mix
    bool checked = false;       // the statements the checks generate code for, instead
    bool queries = false;       // SELECTs with joins and expressions, instead
    bool changes = false;       // INSERT, UPDATE, DELETE and CREATE TABLE, instead
};

struct esql_pair {
    std::string ec;    // for tarnc
    std::string pgc;   // for ecpg
};

// The host types both preprocessors take, one declaration each.
inline const char *esql_common_host_types()
{
    return "short s;\nint i;\nlong l;\nfloat f;\ndouble d;\nchar name[20];\nvarchar vc[30];\n";
}

// The two sources of a mix.  With no statements the text is plain C; otherwise a declare
// section of the common host types comes first, a routine with its own declare section of
// them follows every 100 C lines, and the statements follow every so many C lines, in turn:
// one of each family both preprocessors take (a query, data changes, table, index and view
// definitions, a privilege, a cursor, transactions, WHENEVER, dynamic SQL), or with
// definitions set, definition statements only.
inline esql_pair make_esql_pair(const esql_mix &mix)
{
    std::string body;
    std::string pgc_body;
    auto both = [&](const std::string &text) {
        body += text;
        pgc_body += text;
    };
    if (mix.statements > 0)
        both(std::string("EXEC SQL BEGIN DECLARE SECTION;\nint x;\nint y;\n") +
                esql_common_host_types() + "EXEC SQL END DECLARE SECTION;\n");
    const int every = mix.statements > 0 ? (mix.c_lines / mix.statements > 0 ? mix.c_lines / mix.statements : 1) : 0;
    int made = 0;
    for (int i = 0; i < mix.c_lines; ++i) {
        both(mix.c_lines == 1 ? "int main(void) { return 0; }\n"
                              : "static int f" + std::to_string(i) + "(int a) { return a + " +
                                    std::to_string(i) + "; }\n");
        if (mix.statements > 0 && i % 100 == 99)
            both("static int g" + std::to_string(i) +
                 "(void)\n{\nEXEC SQL BEGIN DECLARE SECTION;\n" + esql_common_host_types() +
                 "EXEC SQL END DECLARE SECTION;\nreturn 0;\n}\n");
        if (every > 0 && made < mix.statements && (i + 1) % every == 0) {
            static const char *const stmts[] = {
                "EXEC SQL SELECT a INTO :x FROM t WHERE b = :y;\n",
                "EXEC SQL UPDATE t SET a = a + 1 WHERE b = :y;\n",
                "EXEC SQL INSERT INTO t (a, b) VALUES (:x, :y);\n",
                "EXEC SQL DELETE FROM t WHERE a = :x;\n",
                "EXEC SQL CREATE TABLE u (a INTEGER, b CHAR(10));\n",
                "EXEC SQL CREATE INDEX ui ON u (a);\n",
                "EXEC SQL CREATE VIEW v AS SELECT a FROM t;\n",
                "EXEC SQL GRANT SELECT ON t TO PUBLIC;\n",
                "EXEC SQL DECLARE c%d CURSOR FOR SELECT a FROM t;\n",
                "EXEC SQL ROLLBACK WORK;\n",
                "EXEC SQL COMMIT WORK;\n",
                "EXEC SQL WHENEVER SQLERROR CONTINUE;\n",
                "EXEC SQL PREPARE s%d FROM :name;\n",
                "EXEC SQL EXECUTE s%d USING :x;\n",
            };
            // Typed columns, indexes, views, sequences and privileges.
            static const char *const defs[] = {
                "EXEC SQL CREATE TABLE d%d (a INTEGER NOT NULL, b CHAR(10), c DECIMAL(10, 2),"
                " d DATE, e SMALLINT, f VARCHAR(20), g FLOAT, h SERIAL);\n",
                "EXEC SQL CREATE UNIQUE INDEX di%d ON d (a, b DESC);\n",
                "EXEC SQL CREATE INDEX dj%d ON d (c);\n",
                "EXEC SQL CREATE VIEW dv%d (x, y) AS SELECT a, b FROM d WHERE a > 0;\n",
                "EXEC SQL GRANT SELECT, UPDATE (b), INSERT ON d TO u;\n",
                "EXEC SQL CREATE SEQUENCE ds%d INCREMENT BY 2 START WITH 1 MAXVALUE 1000 CYCLE;\n",
                "EXEC SQL REVOKE ALL ON d FROM u;\n",
                "EXEC SQL DROP VIEW dv;\n",
            };
            // Declare sections, CONNECT, INSERT with host variables, singleton SELECT, a
            // cursor loop, UPDATE, DELETE, COMMIT, a table with constraints, an index and a
            // routine: every statement generates its call.
            static const char *const dml[] = {
                "EXEC SQL CONNECT TO :name;\n",
                "EXEC SQL INSERT INTO t (a, b) VALUES (:x, :y);\n",
                "EXEC SQL SELECT a INTO :x FROM t WHERE b = :y;\n",
                "EXEC SQL DECLARE c%d CURSOR FOR SELECT a, b FROM t WHERE a > :x;\n",
                "EXEC SQL OPEN c%d;\n",
                "EXEC SQL FETCH c%d INTO :x, :y;\n",
                "EXEC SQL CLOSE c%d;\n",
                "EXEC SQL UPDATE t SET a = a + 1 WHERE b = :y;\n",
                "EXEC SQL DELETE FROM t WHERE a = :x;\n",
                "EXEC SQL COMMIT WORK;\n",
                "EXEC SQL CREATE TABLE k%d (a INTEGER NOT NULL, b CHAR(10), c DECIMAL(8, 2),"
                " PRIMARY KEY (a), CHECK (c >= 0));\n",
                "EXEC SQL CREATE INDEX ki%d ON k (b, c);\n",
                // A routine: each preprocessor's own form (below for ecpg).
                "EXEC SQL CREATE PROCEDURE kr%d(n INT, i INT) FOR i = 1 TO n WHILE i < 0 END WHILE"
                " END FOR END PROCEDURE;\n",
            };
            // SELECTs with joins, conditions and expressions of every kind both take.
            static const char *const queries[] = {
                "EXEC SQL SELECT t.a, u.b INTO :x, :y FROM t JOIN u ON t.a = u.a"
                " WHERE t.b > :y AND u.c BETWEEN 1 AND 10;\n",
                "EXEC SQL SELECT a * 2 + b / 3 - 1, c || 'x' INTO :x, :name FROM t"
                " WHERE a IN (1, 2, 3) OR b LIKE 'a%';\n",
                "EXEC SQL SELECT CASE WHEN a > 0 THEN 1 ELSE 0 END INTO :x FROM t"
                " WHERE NOT EXISTS (SELECT 1 FROM u WHERE u.a = t.a);\n",
                "EXEC SQL SELECT COUNT(*), MAX(b) INTO :x, :y FROM t LEFT OUTER JOIN u"
                " ON t.a = u.a GROUP BY t.c HAVING COUNT(*) > 1;\n",
                "EXEC SQL DECLARE q%d CURSOR FOR SELECT a, b FROM t, u WHERE t.a = u.a"
                " AND u.b IS NOT NULL ORDER BY 1, 2 DESC;\n",
                "EXEC SQL SELECT a INTO :x FROM t WHERE b = (SELECT MIN(b) FROM u"
                " WHERE u.c = t.c AND u.d <> :y);\n",
            };
            // Data changes and table definitions.
            static const char *const changes[] = {
                "EXEC SQL INSERT INTO t (a, b, c) VALUES (:x, :y, 'z');\n",
                "EXEC SQL UPDATE t SET a = a + :x, b = 'y' WHERE c = :y AND d IS NULL;\n",
                "EXEC SQL DELETE FROM t WHERE a = :x OR b < 0;\n",
                "EXEC SQL INSERT INTO t (a, b) SELECT a, b FROM u WHERE c > :x;\n",
                "EXEC SQL CREATE TABLE k%d (a INTEGER NOT NULL, b CHAR(10), c DECIMAL(8, 2),"
                " PRIMARY KEY (a));\n",
                "EXEC SQL UPDATE t SET b = (SELECT MAX(b) FROM u WHERE u.a = t.a) WHERE a = :x;\n",
            };
            static const char *const pgc_routine =
                "EXEC SQL CREATE FUNCTION kr%d(n INT, i INT) RETURNS INT AS 'select 1' LANGUAGE"
                " sql;\n";
            // Each cursor has a name of its own: a name declared twice is an error.  A
            // prepared statement is executed by the next statement of the mix, under the
            // name it was prepared with.
            constexpr int dml_count = sizeof dml / sizeof dml[0];
            std::string stmt = mix.definitions ? defs[made % (sizeof defs / sizeof defs[0])]
                             : mix.checked     ? dml[made % dml_count]
                             : mix.queries     ? queries[made % (sizeof queries / sizeof queries[0])]
                             : mix.changes     ? changes[made % (sizeof changes / sizeof changes[0])]
                                               : stmts[made % (sizeof stmts / sizeof stmts[0])];
            const bool executes = stmt.rfind("EXEC SQL EXECUTE", 0) == 0;
            // A cursor's OPEN, FETCH and CLOSE use the name its DECLARE gave it.
            const int cursor = made - (made % dml_count - 3);
            const bool routine = mix.checked && made % dml_count == dml_count - 1;
            std::string pgc_stmt = routine ? pgc_routine : stmt;
            const int number = mix.checked ? (made % dml_count >= 3 && made % dml_count <= 6 ? cursor : made)
                                           : executes ? made - 1 : made;
            for (std::string *text : {&stmt, &pgc_stmt})
                if (const size_t at = text->find("%d"); at != std::string::npos)
                    text->replace(at, 2, std::to_string(number));
            body += stmt;
            pgc_body += pgc_stmt;
            ++made;
        }
    }
    // Both preprocessors take the EXEC SQL form and C declarations as they stand; only a
    // routine is written in each one's own form.
    return {body, pgc_body};
}

// The same job for both preprocessors of C text: object-like macros, conditionals and an
// include, written with '$' directives for tarnc (.ec) and '#' ones for the C preprocessor
// (.c).  lines counts the C lines; a macro-heavy source uses a macro in every line.
struct directive_pair {
    std::string ec;
    std::string c;
    std::string header_ec;   // inc.h for the .ec source
    std::string header_c;    // inc.h for the .c source
};

inline directive_pair make_directive_pair(int lines, bool macro_heavy)
{
    directive_pair p;
    auto both = [&](const std::string &directive, const std::string &rest) {
        p.ec += "$" + directive + " " + rest + ";\n";
        p.c += "#" + directive + " " + rest + "\n";
    };
    auto text = [&](const std::string &line) {
        p.ec += line + "\n";
        p.c += line + "\n";
    };
    p.header_ec = "$define INC_ONE 1;\n";
    p.header_c = "#define INC_ONE 1\n";
    p.ec += "EXEC SQL include inc.h;\n";
    p.c += "#include \"inc.h\"\n";
    both("define", "BASE 10");
    both("define", "STEP (BASE + INC_ONE)");
    for (int i = 0; i < lines; ++i) {
        if (i % 50 == 0) {
            both("ifdef", "BASE");
        }
        const std::string n = std::to_string(i);
        text(macro_heavy ? "static int v" + n + " = STEP * BASE + " + n + ";"
                         : "static int v" + n + " = " + n + " * 2 + 1;");
        if (i % 50 == 49 || i + 1 == lines) {
            both("endif", "");
        }
    }
    return p;
}

} // namespace kit_bench

#endif
