/*
 * Checks a linked tree container by building small trees of strings and comparing their preorder
 * walk, their child lists and the raw node links. Most tests start from one five-node sample and
 * change it through the iterators saved while it was built. Those iterators point at nodes, so
 * they stay usable across insertions but not after their own node has been erased. The remaining
 * tests cover null and end positions, the checks that abort on a bad position, and trees of plain
 * pointers.
 */
#include "libWindow/Tree.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Tree = tree<std::string>;

// The walk uses the tree's own preorder iterator, so a wrong link shows up as a missing, repeated
// or misplaced label.
std::vector<std::string> Walk(const Tree& t)
{
    std::vector<std::string> seen;
    for (Tree::preorder_iterator it = t.begin(); it != t.end(); ++it)
        seen.push_back(*it);
    return seen;
}

// This visits direct children through the sibling iterator and does not descend. Taking the
// iterator base class lets callers pass a preorder iterator unchanged.
std::vector<std::string> Children(const Tree::iterator_base& node)
{
    std::vector<std::string> seen;
    for (Tree::sibling_iterator it = Tree::children_begin(node); it != Tree::children_end(node); ++it)
        seen.push_back(*it);
    return seen;
}

// a(a1(a11), a2), b
struct Sample
{
    Tree t;
    Tree::preorder_iterator a, a1, a11, a2, b;
    // The order of these calls fixes the shape: inserting before end() appends at the top level,
    // and add_child appends after the existing children. A node must exist before its children are
    // added, so a1 comes before a11.
    Sample()
    {
        a = t.insert_before(Tree::preorder_iterator(), "a");
        b = t.insert_before(t.end(), "b");
        a1 = t.add_child(a, "a1");
        a2 = t.add_child(a, "a2");
        a11 = t.add_child(a1, "a11");
    }
};
}

TEST(Tree, NewTreeIsEmpty)
{
    Tree t;
    EXPECT_TRUE(t.begin() == t.end());
    EXPECT_TRUE(Walk(t).empty());
}

// A null position has no node to insert before. On an empty tree it creates the first top-level
// node, with no parent and depth 0.
TEST(Tree, InsertBeforeNullOnEmptyTreeAddsOneTopLevelNode)
{
    Tree t;
    Tree::preorder_iterator it = t.insert_before(Tree::preorder_iterator(), "only");
    EXPECT_EQ(Walk(t), std::vector<std::string>{"only"});
    EXPECT_EQ(it.node->parent, nullptr);
    EXPECT_EQ(Tree::depth(it), 0);
}

TEST(Tree, PreorderVisitsParentsBeforeChildrenAndStopsAtEnd)
{
    Sample s;
    EXPECT_EQ(Walk(s.t), (std::vector<std::string>{"a", "a1", "a11", "a2", "b"}));
}

// Inserting before a first child must also move the parent's first_child link, or a walk from the
// parent would miss the new node.
TEST(Tree, InsertBeforeFirstChildBecomesFirstChild)
{
    Sample s;
    Tree::preorder_iterator a0 = s.t.insert_before(s.a1, "a0");
    EXPECT_EQ(a0.node->parent, s.a.node);
    EXPECT_EQ(s.a.node->first_child, a0.node);
    EXPECT_EQ(a0.node->prev_sibling, nullptr);
    EXPECT_EQ(Children(s.a), (std::vector<std::string>{"a0", "a1", "a2"}));
    // Before a top-level node it stays on the top level.
    s.t.insert_before(s.b, "between");
    EXPECT_EQ(Walk(s.t), (std::vector<std::string>{"a", "a0", "a1", "a11", "a2", "between", "b"}));
}

TEST(Tree, ChildCountsAndDepths)
{
    Sample s;
    struct Case
    {
        Tree::preorder_iterator node;
        unsigned int children;
        int depth;
    };
    // The count covers direct children, so a has 2 although three nodes lie below it. Depth counts
    // the steps up to the top level, which is 0.
    const Case cases[] = {{s.a, 2, 0}, {s.a1, 1, 1}, {s.a11, 0, 2}, {s.a2, 0, 1}, {s.b, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Tree::child_count(c.node), c.children) << *c.node;
        EXPECT_EQ(Tree::depth(c.node), c.depth) << *c.node;
    }
}

TEST(Tree, ChildrenRangeOfLeafIsEmpty)
{
    Sample s;
    EXPECT_TRUE(Tree::children_begin(s.a11) == Tree::children_end(s.a11));
    EXPECT_EQ(Children(s.a), (std::vector<std::string>{"a1", "a2"}));
}

// a2 has no next sibling, so the returned position is found by climbing to a and taking its next
// sibling b. The parent's last_child must fall back to a1.
TEST(Tree, EraseLastChildReturnsPositionAfterParentSubtree)
{
    Sample s;
    Tree::preorder_iterator next = s.t.erase(s.a2);
    EXPECT_TRUE(next == s.b);
    EXPECT_EQ(s.a.node->last_child, s.a1.node);
    EXPECT_EQ(s.a1.node->next_sibling, nullptr);
    EXPECT_EQ(Walk(s.t), (std::vector<std::string>{"a", "a1", "a11", "b"}));
}

TEST(Tree, EraseRemovesWholeSubtreeAndRelinks)
{
    Sample s;
    // a11 goes together with a1, so the result is a2 and not the former child. From here on s.a1
    // and s.a11 refer to erased nodes and must not be used.
    Tree::preorder_iterator next = s.t.erase(s.a1);
    EXPECT_TRUE(next == s.a2);
    EXPECT_EQ(s.a.node->first_child, s.a2.node);
    EXPECT_EQ(s.a2.node->prev_sibling, nullptr);
    EXPECT_EQ(Tree::child_count(s.a), 1u);

    // Erasing the last top-level node walks on to the end.
    next = s.t.erase(s.b);
    EXPECT_TRUE(next == s.t.end());
    EXPECT_EQ(Walk(s.t), (std::vector<std::string>{"a", "a2"}));
}

TEST(Tree, EraseChildrenLeavesTheNode)
{
    Sample s;
    s.t.erase_children(s.a);
    EXPECT_EQ(s.a.node->first_child, nullptr);
    EXPECT_EQ(s.a.node->last_child, nullptr);
    EXPECT_EQ(Walk(s.t), (std::vector<std::string>{"a", "b"}));
    s.t.erase_children(Tree::preorder_iterator());  // a null position does nothing
}

TEST(Tree, ClearLeavesAnEmptyTreeThatCanBeFilledAgain)
{
    Sample s;
    s.t.clear();
    EXPECT_TRUE(s.t.begin() == s.t.end());
    Tree::preorder_iterator x = s.t.insert_before(s.t.end(), "x");
    s.t.add_child(x, "y");
    EXPECT_EQ(Walk(s.t), (std::vector<std::string>{"x", "y"}));
}

// The end of a child range still knows its parent, which lets a preorder iterator built from it go
// on outside that parent. For a1 that is its sibling a2. For a2, the last child, it is b, one
// level up.
TEST(Tree, PreorderFromEndOfChildChainContinuesAfterParent)
{
    Sample s;
    // End of a1's children: the walk goes on with a2.
    Tree::preorder_iterator after(Tree::children_end(s.a1));
    EXPECT_TRUE(after == s.a2);
    // End of a leaf's children: the walk goes on after the leaf.
    Tree::preorder_iterator afterLeaf(Tree::children_end(s.a2));
    EXPECT_TRUE(afterLeaf == s.b);
}

TEST(Tree, MoveFormOfAddChild)
{
    Tree t;
    Tree::preorder_iterator root = t.insert_before(t.end(), "root");
    // At 100 characters the text is longer than common small-string buffers, so the move hands
    // over heap storage. The string is not read again afterwards.
    std::string value(100, 'v');
    t.add_child(root, std::move(value));
    EXPECT_EQ(Walk(t)[1], std::string(100, 'v'));
}

TEST(TreeDeathTest, PreconditionsNameTheBrokenRule)
{
    // The threadsafe style starts the test program anew for each death check, so the aborting
    // statement runs in a child process. The patterns allow any spacing around the operator in the
    // printed condition.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Tree t;
            t.add_child(t.end(), "x");
        },
        "position.node *!= *feet.*libWindow/Tree");
    EXPECT_DEATH(
        {
            Tree t;
            t.add_child(Tree::preorder_iterator(), "x");
        },
        "position.node.*libWindow/Tree");
    EXPECT_DEATH(
        {
            Tree t;
            Tree::depth(Tree::preorder_iterator());
        },
        "pos *!= *0");
    EXPECT_DEATH(
        {
            Tree t;
            Tree::children_begin(Tree::preorder_iterator());
        },
        "pos.node *!= *0");
}

TEST(Tree, HoldsPointersWithoutOwningThem)
{
    // The integers live on the stack, so a tree that deleted its pointers would fail at the end of
    // the inner block. Reading a value afterwards shows that they outlive the tree.
    int values[3] = {1, 2, 3};
    {
        tree<int*> t;
        auto top = t.insert_before(t.end(), &values[0]);
        t.add_child(top, &values[1]);
        t.add_child(top, &values[2]);
        int sum = 0;
        for (auto it = t.begin(); it != t.end(); ++it)
            sum += **it;
        EXPECT_EQ(sum, 6);
    }
    EXPECT_EQ(values[2], 3);
}
