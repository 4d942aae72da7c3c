// The records of the data-changing statements and the table definitions: the TABLE(...)
// target of INSERT, the constraint copies from the accumulator, the PUT options with their
// clashes, and the fragment pairs of ALTER FRAGMENT ... MODIFY.
#include "parse_change.h"
#include "sql_lex_fixture.h"

#include <cstring>
#include <string>

namespace {

using namespace tarnc_test;

using ParseChange = SqlLexOutput;

// Builds a name over a pool copy of text and gives it a position of the caller's choosing, so a
// test can tell which name a later record took its position from. The checks are EXPECT and not
// ASSERT because GoogleTest's ASSERT macros need a function returning void.
p_name *change_rec_name(const char *text, int offset)
{
    char *copy = nullptr;
    EXPECT_EQ(p_tok_strdup(text, &copy), 0);
    p_name *n = nullptr;
    EXPECT_EQ(p_new_name(&n, 1, copy), 0);
    n->pos->offset = static_cast<int16_t>(offset);
    return n;
}

// TABLE(a, b) as it comes from the table rule: kind 3, named by the name list.
p_tabref *change_rec_coll_table(std::initializer_list<const char *> names)
{
    // The names are chained in the order given, with offsets 13, 16 and so on. For a and b that
    // makes 13 and 16, the values the first test looks for in the columns.
    p_name *list = nullptr;
    int offset = 13;
    for (const char *text : names) {
        p_name *n = change_rec_name(text, offset);
        offset += 3;
        if (list == nullptr)
            list = n;
        else
            p_name_append(list, n);
    }
    // The whole list goes in as the table's name. The kind is then set by hand, because kind 3 is
    // what p_insert_target goes by: the same two names under kind 1 are left alone.
    p_tabref *t = nullptr;
    EXPECT_EQ(p_new_tabref(&t, nullptr, nullptr, nullptr, list, nullptr), 0);
    t->kind = 3;
    return t;
}

// With two names and no column list, p_insert_target turns the names into the column list and
// renames the table record, which becomes an ordinary kind 1 reference.
TEST_F(ParseChange, TableTargetWithNamesBecomesTheTableNamedTable)
{
    install("insert into table(a, b) values (1, 2)");
    p_tabref *t = change_rec_coll_table({"a", "b"});
    p_colref *columns = nullptr;
    ASSERT_EQ(p_insert_target(t, &columns), 0);
    EXPECT_EQ(t->kind, 1);
    ASSERT_NE(t->name, nullptr);
    EXPECT_STREQ(t->name->text, "table");
    // The new name must stand alone. If it were still linked to the old list, a and b would be
    // part of the table's name as well as columns.
    EXPECT_EQ(t->name->next, nullptr);
    EXPECT_EQ(t->name->pos->offset, 13);   // the first name's
    ASSERT_EQ(p_colref_count(columns), 2);
    EXPECT_EQ(columns->kind, 1);
    EXPECT_STREQ(columns->column->text, "a");
    EXPECT_EQ(columns->pos->offset, 13);
    EXPECT_STREQ(columns->next->column->text, "b");
    EXPECT_EQ(columns->next->pos->offset, 16);
    EXPECT_EQ(diagnostics(), "");
}

// The names inside TABLE(...) would become the column list, so a list already given leaves two
// claims to one place. The call fails and reports the error itself.
TEST_F(ParseChange, TableTargetWithNamesAndAColumnListIsRejected)
{
    install("insert into table(a, b) (c) values (1, 2)");
    p_tabref *t = change_rec_coll_table({"a", "b"});
    p_colref *columns = nullptr;
    ASSERT_EQ(p_new_colref(&columns, nullptr, nullptr, nullptr, nullptr,
                           change_rec_name("c", 25), 0, 0, nullptr),
              0);
    EXPECT_EQ(p_insert_target(t, &columns), -1);
    EXPECT_NE(diagnostics().find("error -33051"), std::string::npos) << diagnostics();
}

// The rewrite needs both kind 3 and more than one name. Each half of this test takes away one of
// the two conditions and expects the record and the null column list unchanged.
TEST_F(ParseChange, OtherTargetsAreLeftAlone)
{
    install("insert into table(a) values (1)");
    p_tabref *one = change_rec_coll_table({"a"});
    p_colref *columns = nullptr;
    ASSERT_EQ(p_insert_target(one, &columns), 0);
    EXPECT_EQ(one->kind, 3);
    EXPECT_STREQ(one->name->text, "a");
    EXPECT_EQ(columns, nullptr);

    // Two names, but kind 1: the number of names alone does not start the rewrite.
    p_tabref *named = change_rec_coll_table({"t", "u"});
    named->kind = 1;
    ASSERT_EQ(p_insert_target(named, &columns), 0);
    EXPECT_STREQ(named->name->text, "t");
    EXPECT_EQ(columns, nullptr);
    EXPECT_EQ(diagnostics(), "");
}

// Each kind of constraint copies only its own fields from the accumulator.
TEST_F(ParseChange, ConstraintCopiesKeepTheFieldsOfTheirKind)
{
    install("create table t (a int)");
    // Only the addresses of these objects matter. The constraint record holds pointers, so
    // comparing addresses shows which fields were taken over.
    int key = 0, second = 0;
    p_colref refcols{};
    p_tabref name{};
    const struct {
        int kind;
        // The flags say which fields the copy must keep. The name is not among them because it is
        // kept in every row, even for DROP, which keeps nothing else.
        int operation;
        bool key, second, refs, mode;
    } cases[] = {
        {P_ITEM_UNIQUE, P_ITEM_ADD, true, false, false, true},
        {P_ITEM_PRIMARY, P_ITEM_ADD, true, false, false, true},
        {P_ITEM_NOTNULL, P_ITEM_ADD, true, false, false, true},
        {P_ITEM_CHECK, P_ITEM_ADD, true, true, false, true},
        {P_ITEM_FOREIGN, P_ITEM_ADD, true, true, true, true},
        {P_ITEM_UNIQUE, P_ITEM_DROP, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " op " << c.operation);
        // The accumulator is filled completely in each round, so a null or 0 in the copy means
        // p_new_constr left that field out, not that it was never set.
        p_constr_acc = p_constr{&key, &second, &refcols, P_DELRULE_CASCADE, &name,
                                P_MODE_DISABLED};
        p_constr *r = nullptr;
        ASSERT_EQ(p_new_constr(&r, c.kind, c.operation), 0);
        EXPECT_EQ(r->name, &name);
        EXPECT_EQ(r->key, c.key ? &key : nullptr);
        EXPECT_EQ(r->second, c.second ? &second : nullptr);
        EXPECT_EQ(r->refcols, c.refs ? &refcols : nullptr);
        EXPECT_EQ(r->delete_rule, c.refs ? P_DELRULE_CASCADE : 0);
        EXPECT_EQ(r->mode, c.mode ? P_MODE_DISABLED : 0);
        // A copy, not the accumulator itself.
        EXPECT_NE(r, &p_constr_acc);
    }
    // The accumulator is global and still points at this test's local variables, so it is emptied
    // before they go out of scope.
    p_constr_acc = p_constr{};
}

// PUT b IN (s1) (LOG, NO LOG, EXTENT SIZE 10, EXTENT SIZE 20): each clash within a group is
// reported once where it stands, and every option is still recorded.
TEST_F(ParseChange, PutOptionClashesAreReportedAndRecorded)
{
    install("create table t (b byte) put b in (s1) (log, no log)");
    p_putacc_reset();
    EXPECT_EQ(p_putacc.options, 0);
    EXPECT_EQ(p_putacc.extent, -1);
    // Each mask names a group of options that exclude one another. It is passed along with the
    // option, and a clash is another bit of the same mask already set.
    const int32_t logs = P_PUT_LOG | P_PUT_NO_LOG;
    const int32_t integ = P_PUT_HIGH_INTEG | P_PUT_MODERATE_INTEG;
    p_putacc_option(P_PUT_LOG, logs);
    p_putacc_option(P_PUT_HIGH_INTEG, integ);   // another group: no clash
    EXPECT_EQ(diagnostics(), "");
    p_putacc_option(P_PUT_NO_LOG, logs);
    EXPECT_EQ(p_putacc.options, P_PUT_LOG | P_PUT_NO_LOG | P_PUT_HIGH_INTEG);
    p_putacc_extent(10);
    p_putacc_extent(20);
    // The second size is reported but still replaces the first, whereas clashing options are kept
    // side by side in the bit set.
    EXPECT_EQ(p_putacc.extent, 20);
    const std::string d = diagnostics();
    size_t reports = 0;
    // Two reports are expected: NO LOG after LOG, and the second EXTENT SIZE. The search resumes
    // one character past each hit, so no report is counted twice.
    for (size_t at = d.find("error -33051"); at != std::string::npos;
         at = d.find("error -33051", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u) << d;

    p_name *column = change_rec_name("b", 0);
    p_spacename *spaces = nullptr;
    ASSERT_EQ(p_new_spacename(&spaces, change_rec_name("s1", 0)), 0);
    p_blobstore *b = nullptr;
    // Options and extent are not arguments: p_new_blobstore takes them from the accumulator, which
    // therefore must not be reset before this call.
    ASSERT_EQ(p_new_blobstore(&b, column, spaces), 0);
    EXPECT_EQ(b->options, P_PUT_LOG | P_PUT_NO_LOG | P_PUT_HIGH_INTEG);
    EXPECT_EQ(b->extent, 20);
    EXPECT_EQ(b->column, column);
    EXPECT_EQ(b->spaces, spaces);
    p_putacc_reset();
    EXPECT_EQ(p_putacc.options, 0);
    EXPECT_EQ(p_putacc.extent, -1);
}

TEST_F(ParseChange, FragmentPairsCopyTheNewFragment)
{
    install("alter fragment on table t modify s1 to remainder in s2");
    p_name *old_space = change_rec_name("s1", 0);
    p_frag *f = nullptr;
    ASSERT_EQ(p_new_frag(&f, P_FRAG_REMAINDER, change_rec_name("s2", 0), nullptr), 0);
    p_frag_pair *pair = nullptr;
    // The pair takes kind, space and condition from the fragment and adds the old space, so s1 to
    // s2 becomes one record. The space is the same name record, not a second copy.
    ASSERT_EQ(p_new_frag_pair(&pair, old_space, f), 0);
    EXPECT_EQ(pair->old_space, old_space);
    EXPECT_EQ(pair->kind, P_FRAG_REMAINDER);
    EXPECT_EQ(pair->space, f->space);
    EXPECT_EQ(pair->condition, nullptr);
    EXPECT_EQ(pair->next, nullptr);
}

} // namespace
