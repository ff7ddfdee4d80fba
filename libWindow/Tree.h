/*
 * Links heap nodes to their parent, first and last child and both neighbours, and hands out
 * iterators that wrap a node pointer. The preorder iterator goes through a node, its subtree, then
 * what follows; the sibling iterator stays in one chain and remembers the parent, since its node
 * is null at the chain's end. Inserting and erasing must keep the child and sibling links in
 * agreement, because walks, counts and later edits rely on them. An iterator stays usable until
 * its node is erased.
 */
#pragma once

// A small n-ary tree of values. The tree owns its nodes, never what the
// values point to. Two sentinel nodes (head and feet) bracket the top-level
// chain, so a pre-order walk from begin() stops at end() without special cases.

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace Lumivex::Window::TreeDetail
{
// Broken preconditions are programming errors: say which and stop, in every
// build, rather than corrupt the links.
[[noreturn]] inline void AssertFailed(const char* text, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file libWindow/Tree, line %d\n", text, line);
    // abort() need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}
}

// The do-while wrapper makes the macro one statement, usable in an unbraced if. The call is fully
// qualified because the templates below sit in the global namespace.
#define LV_TREE_ASSERT(cond)                                              \
    do                                                                    \
    {                                                                     \
        if (!(cond))                                                      \
            ::Lumivex::Window::TreeDetail::AssertFailed(#cond, __LINE__); \
    } while (0)

// A null parent marks a top-level node or a sentinel. T must be default constructible, because the
// sentinels carry a value too; for a pointer type it is null.
template <class T>
class tree_node_
{
public:
    tree_node_() = default;
    explicit tree_node_(const T& value) : data(value) {}
    explicit tree_node_(T&& value) : data(std::move(value)) {}

    tree_node_<T>* parent = nullptr;
    tree_node_<T>* first_child = nullptr;
    tree_node_<T>* last_child = nullptr;
    tree_node_<T>* prev_sibling = nullptr;
    tree_node_<T>* next_sibling = nullptr;
    T data{};
};

template <class T>
class tree
{
public:
    using tree_node = tree_node_<T>;
    using value_type = T;

    // Comparison looks at the node alone, so iterators of different kinds can be compared and all
    // null iterators are equal, whatever parent they carry. Dereferencing needs a non-null node.
    class iterator_base
    {
    public:
        iterator_base() = default;
        explicit iterator_base(tree_node* n) : node(n) {}

        T& operator*() const { return node->data; }
        T* operator->() const { return &node->data; }

        bool operator==(const iterator_base& other) const { return node == other.node; }
        bool operator!=(const iterator_base& other) const { return node != other.node; }

        tree_node* node = nullptr;
    };

    // Below a parent the chain ends in null. At the top level it reaches feet first, so a
    // top-level loop has to stop at end().
    class sibling_iterator : public iterator_base
    {
    public:
        sibling_iterator() = default;
        explicit sibling_iterator(tree_node* n) : iterator_base(n), parent_(n != nullptr ? n->parent : nullptr) {}
        sibling_iterator(tree_node* n, tree_node* parent) : iterator_base(n), parent_(parent) {}

        sibling_iterator& operator++()
        {
            if (this->node != nullptr)
                this->node = this->node->next_sibling;
            return *this;
        }
        sibling_iterator operator++(int)
        {
            sibling_iterator copy = *this;
            ++(*this);
            return copy;
        }

        tree_node* range_parent() const { return parent_; }

    private:
        tree_node* parent_ = nullptr;
    };

    class preorder_iterator : public iterator_base
    {
    public:
        preorder_iterator() = default;
        explicit preorder_iterator(tree_node* n) : iterator_base(n) {}

        // At the end of a child chain the walk goes on after the parent's
        // last child (or after the parent itself when it has none).
        explicit preorder_iterator(const sibling_iterator& other) : iterator_base(other.node)
        {
            if (this->node == nullptr)
            {
                tree_node* parent = other.range_parent();
                if (parent != nullptr)
                {
                    // For the end of a chain with children A and B, the walk starts from B, skips
                    // its subtree and lands on the parent's next sibling, or on that of the
                    // nearest ancestor that has one.
                    this->node = parent->last_child != nullptr ? parent->last_child : parent;
                    skip_current_children_ = true;
                    ++(*this);
                }
            }
        }

        preorder_iterator& operator++()
        {
            LV_TREE_ASSERT(this->node != 0);
            if (!skip_current_children_ && this->node->first_child != nullptr)
            {
                this->node = this->node->first_child;
                return *this;
            }
            // The skip request holds for a single step.
            skip_current_children_ = false;
            // Climbs until a node has a next sibling. At the top level everything before feet has
            // one, so null results only from stepping past feet.
            while (this->node->next_sibling == nullptr)
            {
                this->node = this->node->parent;
                if (this->node == nullptr)
                    return *this;
            }
            this->node = this->node->next_sibling;
            return *this;
        }
        preorder_iterator operator++(int)
        {
            preorder_iterator copy = *this;
            ++(*this);
            return copy;
        }

        void skip_children(bool skip = true) { skip_current_children_ = skip; }

    private:
        bool skip_current_children_ = false;
    };

    using iterator = preorder_iterator;

    tree() : head(new tree_node), feet(new tree_node)
    {
        head->next_sibling = feet;
        feet->prev_sibling = head;
    }

    ~tree()
    {
        // Needs both sentinels, so it runs before they are deleted.
        clear();
        delete head;
        delete feet;
    }

    tree(const tree&) = delete;
    tree& operator=(const tree&) = delete;

    void clear()
    {
        // Erasing the first top-level subtree relinks head to the one after it, until head points
        // to feet again.
        while (head->next_sibling != feet)
            erase(preorder_iterator(head->next_sibling));
    }

    // Appends after the last child. The sentinels may not get children: walks and clear() begin
    // behind head and stop at feet, so such nodes would be neither visited nor freed.
    template <class Iter>
    preorder_iterator add_child(const Iter& position, const T& value)
    {
        LV_TREE_ASSERT(position.node != head);
        LV_TREE_ASSERT(position.node != feet);
        LV_TREE_ASSERT(position.node);
        return append_child_node(position.node, new tree_node(value));
    }

    template <class Iter>
    preorder_iterator add_child(const Iter& position, T&& value)
    {
        LV_TREE_ASSERT(position.node != head);
        LV_TREE_ASSERT(position.node != feet);
        LV_TREE_ASSERT(position.node);
        return append_child_node(position.node, new tree_node(std::move(value)));
    }

    // Inserts a sibling in front of position, so end() appends at the top level. A null node is
    // treated like end(), and that includes the result of children_end().
    template <class Iter>
    preorder_iterator insert_before(Iter position, const T& value)
    {
        if (position.node == nullptr)
            position.node = feet;
        LV_TREE_ASSERT(position.node != head);

        tree_node* node = new tree_node(value);
        tree_node* next = position.node;
        node->parent = next->parent;
        node->next_sibling = next;
        node->prev_sibling = next->prev_sibling;
        next->prev_sibling = node;
        // last_child needs no update, as the new node has a successor. A missing predecessor means
        // it is now its parent's first child; at the top level head is always in front.
        if (node->prev_sibling != nullptr)
            node->prev_sibling->next_sibling = node;
        else if (node->parent != nullptr)
            node->parent->first_child = node;
        return preorder_iterator(node);
    }

    // Removes the node with its subtree and returns what follows: the pre-order successor for a
    // preorder iterator, the next sibling or the chain's end for a sibling iterator.
    template <class Iter>
    Iter erase(Iter position)
    {
        tree_node* cur = position.node;
        LV_TREE_ASSERT(cur != 0);
        LV_TREE_ASSERT(cur != head);
        LV_TREE_ASSERT(cur != feet);

        // Has to come first, because it reads the links of the node about to be freed.
        Iter next = next_after_subtree(position);

        erase_children(position);
        if (cur->prev_sibling == nullptr)
        {
            if (cur->parent != nullptr)
                cur->parent->first_child = cur->next_sibling;
        }
        else
            cur->prev_sibling->next_sibling = cur->next_sibling;

        if (cur->next_sibling == nullptr)
        {
            if (cur->parent != nullptr)
                cur->parent->last_child = cur->prev_sibling;
        }
        else
            cur->next_sibling->prev_sibling = cur->prev_sibling;

        delete cur;
        return next;
    }

    template <class Iter>
    void erase_children(const Iter& position)
    {
        if (position.node == nullptr)
            return;
        erase_descendants(position.node);
    }

    // Starts at 1 and walks to last_child, so three children take two steps.
    template <class Iter>
    static unsigned int child_count(const Iter& position)
    {
        tree_node* pos = position.node;
        if (pos == nullptr || pos->first_child == nullptr)
            return 0;
        unsigned int count = 1;
        for (tree_node* child = pos->first_child; child != pos->last_child; child = child->next_sibling)
            ++count;
        return count;
    }

    // Top-level nodes have depth 0, their children 1.
    template <class Iter>
    static int depth(const Iter& position)
    {
        tree_node* pos = position.node;
        LV_TREE_ASSERT(pos != 0);
        int result = 0;
        while (pos->parent != nullptr)
        {
            ++result;
            pos = pos->parent;
        }
        return result;
    }

    preorder_iterator begin() const { return preorder_iterator(head->next_sibling); }
    preorder_iterator end() const { return preorder_iterator(feet); }

    template <class Iter>
    static sibling_iterator children_begin(const Iter& pos)
    {
        LV_TREE_ASSERT(pos.node != 0);
        return sibling_iterator(pos.node->first_child, pos.node);
    }

    template <class Iter>
    static sibling_iterator children_end(const Iter& pos)
    {
        return sibling_iterator(nullptr, pos.node);
    }

private:
    static preorder_iterator append_child_node(tree_node* parent, tree_node* node)
    {
        node->parent = parent;
        node->prev_sibling = parent->last_child;
        if (parent->last_child != nullptr)
            parent->last_child->next_sibling = node;
        else
            parent->first_child = node;
        parent->last_child = node;
        return preorder_iterator(node);
    }

    // The pre-order successor of the node once its children are skipped.
    static preorder_iterator next_after_subtree(const iterator_base& position)
    {
        preorder_iterator next(position.node);
        next.skip_children();
        ++next;
        return next;
    }

    static sibling_iterator next_after_subtree(const sibling_iterator& position)
    {
        return sibling_iterator(position.node->next_sibling, position.range_parent());
    }

    // Frees everything below node but not node itself, recursing once per level. Clearing the
    // links at the end leaves node a valid leaf.
    static void erase_descendants(tree_node* node)
    {
        tree_node* child = node->first_child;
        while (child != nullptr)
        {
            tree_node* next = child->next_sibling;
            erase_descendants(child);
            delete child;
            child = next;
        }
        node->first_child = nullptr;
        node->last_child = nullptr;
    }

    tree_node* head;
    tree_node* feet;
};
