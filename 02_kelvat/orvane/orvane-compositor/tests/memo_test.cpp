/*
 * Tests memoized subtrees. take_memo_builders pulls the .memo() closures out of the view tree, and
 * mount then lays each memo out as a leaf placeholder. splice_memos builds or reuses each memo's
 * content and inserts its mounted nodes right after the placeholder in the pre-order list. Those
 * nodes get layout ids counted down from the top of LayoutNode's range, with rectangles set at the
 * placeholder's position plus their offset within the content. MemoRegistry keeps entries between
 * frames by memo key; an entry is reused while the dependency value and placeholder size match,
 * and dropped when a frame no longer has its key.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common.hpp"
#include "orvane_compositor/memo.hpp"

using namespace orvane_compositor;
using namespace orvane_compositor::render;

namespace {

// Spliced content takes layout ids from this value downward: MAX, MAX - 1, MAX - 2, and so on
// across all memos of a frame.
constexpr LayoutNode MAX = std::numeric_limits<LayoutNode>::max();

orvane_text::Typesetter& typesetter() {
    static orvane_text::Typesetter ts;
    return ts;
}

// Content of three nodes: a row holding two boxes.
V content3() {
    std::vector<V> kids;
    kids.push_back(box(10, 10).on_click(Msg{9, "dentro"}));
    kids.push_back(box(20, 10));
    return V{}.children(std::move(kids));
}

// Holds one frame's pieces together, because splice_memos edits the mounted nodes and the layout
// in place.
struct Frame {
    orvane_layout::LayoutTree tree;
    Mounted<Msg> mounted;
    orvane_layout::ComputedLayout layout;
    std::vector<memo::MemoBuilderEntry<Msg>> builders;
};

// root (column, 200×200): [box before?], memo placeholder (w×h), trailing box.
std::unique_ptr<Frame> frame(memo::MemoRegistry<Msg>& reg, std::shared_ptr<int> calls,
                             std::uint64_t deps, float w, float h, bool shifted = false,
                             std::uint64_t key = 1) {
    auto f = std::make_unique<Frame>();
    std::vector<V> kids;
    if (shifted) kids.push_back(box(200, 15));
    // calls counts builder runs, so each test can tell a reuse from a rebuild.
    kids.push_back(V{}.style(prueba::caja(w, h)).memo(key, deps, [calls] {
        ++*calls;
        return content3();
    }));
    kids.push_back(box(5, 5));
    Style col = prueba::caja(200, 200);
    col.flex_direction = platform::flex::FlexDirection::Column;
    col.align_items = platform::flex::AlignItems::FlexStart;
    V root = V{}.style(col).children(std::move(kids));
    // The order matters. Builders are taken before mount consumes the root, and the layout is
    // computed before splicing, because splice_memos needs the placeholder's rectangle.
    memo::take_memo_builders(root, f->builders);
    f->mounted = montaje::mount(f->tree, std::move(root));
    f->layout = *f->tree.compute(f->mounted.root, 200, 200);
    memo::splice_memos(f->mounted.nodes, f->layout, f->builders, reg, typesetter());
    return f;
}

}  // namespace

TEST(Memo, BuildsOnceThenReusesAndSplicesAfterThePlaceholder) {
    memo::MemoRegistry<Msg> reg;
    auto calls = std::make_shared<int>(0);
    auto f1 = frame(reg, calls, 7, 100, 50);
    EXPECT_EQ(*calls, 1);
    // Root, placeholder and trailing box are mounted directly; row and two boxes are spliced from
    // the memo.
    ASSERT_EQ(f1->mounted.nodes.size(), 3u + 3u);
    const auto& n = f1->mounted.nodes;
    // root, placeholder, [row, box, box], trailing box
    EXPECT_EQ(n[1].memo_key, std::optional<std::uint64_t>(1));
    // The spliced row takes MAX and its boxes MAX - 1 and MAX - 2, in pre-order.
    EXPECT_EQ(n[2].layout_node, MAX);
    EXPECT_EQ(n[3].layout_node, MAX - 1);
    EXPECT_EQ(n[4].layout_node, MAX - 2);
    EXPECT_EQ(n[3].on_click, (Msg{9, "dentro"}));
    // The placeholder sits at (0, 0), so the boxes keep their in-content offsets: the second
    // starts at x = 10 after the 10-wide first.
    EXPECT_EQ(f1->layout.get(MAX - 1), (LayoutRect{0, 0, 10, 10}));
    EXPECT_EQ(f1->layout.get(MAX - 2), (LayoutRect{10, 0, 20, 10}));
    EXPECT_EQ(f1->layout.get(MAX), (LayoutRect{0, 0, 30, 50}));  // stretched in the wrapper
    // The registry entry holds one node more than it splices: 4 stored for 3 inserted.
    EXPECT_EQ(reg.entries.at(1).nodes.size(), 4u);

    // Same dependency value 7 and same 100×50 size: the builder is not run again, and the cached
    // rectangles come back unchanged.
    auto f2 = frame(reg, calls, 7, 100, 50);
    EXPECT_EQ(*calls, 1);
    EXPECT_EQ(f2->mounted.nodes.size(), 6u);
    EXPECT_EQ(f2->layout.get(MAX - 2), (LayoutRect{10, 0, 20, 10}));
}

TEST(Memo, MovedPlaceholderKeepsContentRelative) {
    memo::MemoRegistry<Msg> reg;
    auto calls = std::make_shared<int>(0);
    (void)frame(reg, calls, 7, 100, 50);
    auto f = frame(reg, calls, 7, 100, 50, /*shifted=*/true);
    EXPECT_EQ(*calls, 1);
    // The 15-high box pushes the placeholder down to y = 15, so the cached second box lands at
    // (10, 0 + 15) without a rebuild.
    EXPECT_EQ(f->layout.get(MAX - 2), (LayoutRect{10, 15, 20, 10}));
}

TEST(Memo, HashOrSizeChangeRebuilds) {
    memo::MemoRegistry<Msg> reg;
    auto calls = std::make_shared<int>(0);
    (void)frame(reg, calls, 7, 100, 50);
    (void)frame(reg, calls, 8, 100, 50);
    EXPECT_EQ(*calls, 2);
    (void)frame(reg, calls, 8, 100, 51);
    EXPECT_EQ(*calls, 3);
    EXPECT_EQ(reg.entries.at(1).size, (std::pair<float, float>{100, 51}));
}

TEST(Memo, SubtreeEndArithmetic) {
    memo::MemoRegistry<Msg> reg;
    auto calls = std::make_shared<int>(0);
    auto f = frame(reg, calls, 1, 100, 50);
    // subtree_end is one past a node's last descendant: the placeholder at 1 now covers row 2,
    // whose boxes are 3 and 4, and the trailing box moves to 5.
    const auto& n = f->mounted.nodes;
    const std::size_t p = 1;
    EXPECT_EQ(n[0].subtree_end, 6u);     // ancestor grew by 3
    EXPECT_EQ(n[p].subtree_end, p + 4);  // the placeholder now spans its content
    EXPECT_EQ(n[2].subtree_end, 5u);     // spliced row
    EXPECT_EQ(n[3].subtree_end, 4u);
    EXPECT_EQ(n[4].subtree_end, 5u);
    EXPECT_EQ(n[5].subtree_end, 6u);  // later sibling: index and end moved by 3
    EXPECT_FALSE(n[5].memo_key);
}

TEST(Memo, TwoMemosCountIdsDownWithoutRepeats) {
    memo::MemoRegistry<Msg> reg;
    auto f = std::make_unique<Frame>();
    std::vector<V> kids;
    kids.push_back(box(50, 50).memo(1, 0, [] { return content3(); }));
    kids.push_back(box(50, 50).memo(2, 0, [] { return box(1, 1); }));
    V root = V{}.style(prueba::caja(200, 200)).children(std::move(kids));
    // Both placeholders are leaves after take_memo_builders, so each yields one builder entry.
    memo::take_memo_builders(root, f->builders);
    ASSERT_EQ(f->builders.size(), 2u);
    f->mounted = montaje::mount(f->tree, std::move(root));
    f->layout = *f->tree.compute(f->mounted.root, 200, 200);
    memo::splice_memos(f->mounted.nodes, f->layout, f->builders, reg, typesetter());
    // root, memo1, 3 nodes, memo2, 1 node
    ASSERT_EQ(f->mounted.nodes.size(), 7u);
    // The second placeholder moves from index 2 to 5, pushed back by the three nodes spliced after
    // the first.
    EXPECT_EQ(f->mounted.nodes[5].memo_key, std::optional<std::uint64_t>(2));
    EXPECT_EQ(f->mounted.nodes[6].layout_node, MAX - 3);
    EXPECT_EQ(f->mounted.nodes[6].subtree_end, 7u);
    // The ids continue below the first memo's three, and the box is placed at its placeholder's x
    // = 50.
    EXPECT_EQ(f->layout.get(MAX - 3), (LayoutRect{50, 0, 1, 1}));
    // A builder returning a childless view: an entry of 2 nodes, one spliced.
    EXPECT_EQ(reg.entries.at(2).nodes.size(), 2u);
}

TEST(Memo, AbsentKeyDroppedMissingRectangleKept) {
    memo::MemoRegistry<Msg> reg;
    auto calls = std::make_shared<int>(0);
    (void)frame(reg, calls, 1, 100, 50, false, 1);
    (void)frame(reg, calls, 1, 100, 50, false, 2);
    EXPECT_FALSE(reg.entries.contains(1));
    EXPECT_TRUE(reg.entries.contains(2));

    // A builder entry whose placeholder has no rectangle: skipped, entry kept.
    std::vector<MountedNode<Msg>> nodes(1);
    nodes[0].memo_key = 2;
    nodes[0].layout_node = 999;
    nodes[0].subtree_end = 1;
    orvane_layout::ComputedLayout empty;
    std::vector<memo::MemoBuilderEntry<Msg>> b{{2, 1, nullptr, Style{}}};
    // Layout node 999 has no rectangle in the empty layout, so nothing is spliced and the existing
    // entry for key 2 survives.
    memo::splice_memos(nodes, empty, b, reg, typesetter());
    EXPECT_TRUE(reg.entries.contains(2));
    EXPECT_EQ(nodes.size(), 1u);
}

TEST(Memo, MemoInsideMemoStaysEmpty) {
    memo::MemoRegistry<Msg> reg;
    auto inner_calls = std::make_shared<int>(0);
    auto f = std::make_unique<Frame>();
    std::vector<V> kids;
    // The outer memo's content is itself a memo. It is spliced as a single placeholder node with
    // key 2, and its builder never runs.
    kids.push_back(box(50, 50).memo(1, 0, [inner_calls] {
        return box(10, 10).memo(2, 0, [inner_calls] {
            ++*inner_calls;
            return box(1, 1);
        });
    }));
    V root = V{}.style(prueba::caja(100, 100)).children(std::move(kids));
    memo::take_memo_builders(root, f->builders);
    f->mounted = montaje::mount(f->tree, std::move(root));
    f->layout = *f->tree.compute(f->mounted.root, 100, 100);
    memo::splice_memos(f->mounted.nodes, f->layout, f->builders, reg, typesetter());
    ASSERT_EQ(f->mounted.nodes.size(), 3u);
    EXPECT_EQ(f->mounted.nodes[2].memo_key, std::optional<std::uint64_t>(2));
    EXPECT_EQ(*inner_calls, 0);
}
