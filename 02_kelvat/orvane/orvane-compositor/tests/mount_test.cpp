/*
 * Tests mounting a view tree into a flat pre-order list of MountedNode records, each backed by a
 * LayoutTree node, and the retained variant that reuses the previous frame's layout nodes.
 * montaje::mount creates the layout nodes, records each node's subtree_end, and fills measure
 * entries for text leaves and sizes for fixed leaves. measure_sig_of reduces a node's text to a
 * signature of the fields that affect measurement. retenido::mount_incremental_reciclando takes
 * the previous retained state and mounted frame: when the shape matches it reuses every layout
 * node and dirties only what changed, and otherwise it clears the engine and mounts afresh.
 */
#include <gtest/gtest.h>

#include "common.hpp"
#include "orvane_compositor/mount.hpp"

using namespace orvane_compositor;
using namespace orvane_compositor::render;
namespace pf = platform::flex;

namespace {

const Color BLACK{0, 0, 0, 1};

// A row with a label, a column of two texts and a box.
V sample(const std::string& label = "Hola", float box_width = 30) {
    std::vector<V> col;
    col.push_back(V{}.text("uno", 12, BLACK));
    col.push_back(V{}.text("dos", 12, BLACK));
    std::vector<V> kids;
    kids.push_back(V{}.text(label, 14, BLACK));
    kids.push_back(V{}.children(std::move(col)));
    kids.push_back(box(box_width, 10));
    // Six nodes in pre-order: root, label, column, its two texts, box.
    return V{}.style(prueba::caja(300, 100)).children(std::move(kids));
}

// True when any mounted node's layout node is still marked dirty in the engine.
bool any_dirty(const orvane_layout::LayoutTree& t, const Mounted<Msg>& m) {
    for (const auto& n : m.nodes)
        if (t.engine().dirty(n.layout_node)) return true;
    return false;
}

// A stub measure answers the known width or 10, by 10 high. Laying out first means any dirty flag
// seen later comes from the following mount.
void lay_out(orvane_layout::LayoutTree& t, const Mounted<Msg>& m) {
    auto measure = [](const pf::MeasureInput& in) {
        return pf::Size<float>{in.known.width.value_or(10), 10};
    };
    ASSERT_TRUE(t.compute_with_measure_reciclando(m.root, 300, 100, measure, std::nullopt));
}

}  // namespace

TEST(Mount, FreshMountPreOrderAndSubtreeEnds) {
    orvane_layout::LayoutTree t;
    Mounted<Msg> m = montaje::mount(t, sample());
    ASSERT_EQ(m.nodes.size(), 6u);
    // Root spans 0..6, the label ends at 2, the column at 2 ends at 5 after its texts at 3 and 4,
    // and the box ends at 6.
    const std::size_t ends[] = {6, 2, 5, 4, 5, 6};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(m.nodes[i].subtree_end, ends[i]) << i;
    EXPECT_EQ(m.nodes[0].layout_node, m.root);
    EXPECT_EQ(m.nodes[1].text->content, "Hola");
    EXPECT_EQ(m.nodes[3].text->content, "uno");
    // Text leaves have measure entries; the box and the inner nodes have none.
    EXPECT_EQ(m.measures.size(), 3u);
    EXPECT_TRUE(m.measures.contains(m.nodes[1].layout_node));
    // The column's layout node holds the two text nodes as its children.
    EXPECT_EQ(t.engine().child_count(m.nodes[2].layout_node), 2u);
}

TEST(Mount, TextOnInnerNodeAndRunsGetNoMeasure) {
    orvane_layout::LayoutTree t;
    TextSpec runs;
    runs.content = "rojo";
    runs.runs = std::vector<ColoredRun>{{0, 4, Color{1, 0, 0, 1}}};
    std::vector<V> kids;
    kids.push_back(V{}.text_spec(runs));
    kids.push_back(box(5, 5).leaf_size(5, 6));
    // Text on the root is on an inner node, and the child's text carries colored runs; neither
    // gets a measure entry.
    V root = V{}.text("padre", 10, BLACK).children(std::move(kids));
    Mounted<Msg> m = montaje::mount(t, std::move(root));
    EXPECT_TRUE(m.measures.empty());
    // The run-colored text gives signature 0, the same value a node with no text gets below.
    EXPECT_EQ(montaje::measure_sig_of(m.nodes[1]), std::optional<std::uint64_t>(0));
    // The leaf size set with leaf_size is recorded as 5×6 under the box's layout node.
    EXPECT_EQ(m.leaf_sizes.at(m.nodes[2].layout_node), (std::pair<float, float>{5, 6}));
}

TEST(Mount, MeasureSignatures) {
    MountedBase plain;
    EXPECT_EQ(montaje::measure_sig_of(plain), std::optional<std::uint64_t>(0));
    MountedBase a;
    a.text = TextSpec{};
    a.text->content = "abc";
    MountedBase b = a;
    b.text->color = Color{1, 1, 1, 1};
    b.text->underline = true;
    b.text->strikethrough = true;
    // Color, underline and strikethrough leave the signature unchanged; each change listed next
    // alters it.
    EXPECT_TRUE(montaje::measure_sig_of(a));
    EXPECT_EQ(montaje::measure_sig_of(a), montaje::measure_sig_of(b));
    // A plain function pointer holds the capture-less lambdas; each one changes a single field.
    struct Change {
        void (*apply)(TextSpec&);
    };
    const Change changes[] = {
        {[](TextSpec& t) { t.content = "abd"; }}, {[](TextSpec& t) { t.size = 13; }},
        {[](TextSpec& t) { t.weight = 700; }},    {[](TextSpec& t) { t.max_lines = 0; }},
        {[](TextSpec& t) { t.family = ""; }},     {[](TextSpec& t) { t.nowrap = true; }},
        {[](TextSpec& t) { t.align = 2; }},       {[](TextSpec& t) { t.font_features = "tnum"; }},
        {[](TextSpec& t) { t.width = 90; }},      {[](TextSpec& t) { t.letter_spacing = 1; }},
    };
    for (const auto& c : changes) {
        MountedBase x = a;
        c.apply(*x.text);
        EXPECT_NE(montaje::measure_sig_of(x), montaje::measure_sig_of(a));
    }
    MountedBase s = a;
    s.text->spans = std::vector<orvane_text::TextSpan>{};
    // Any engaged span list, even an empty one, gives no signature at all.
    EXPECT_FALSE(montaje::measure_sig_of(s));
}

TEST(Mount, UnchangedTreeReusesEveryLayoutNode) {
    orvane_layout::LayoutTree t;
    auto first =
        retenido::mount_incremental_reciclando<Msg>(t, sample(), std::nullopt, std::nullopt);
    EXPECT_FALSE(first.recycled);
    lay_out(t, first.mounted);
    std::vector<LayoutNode> ids;
    for (const auto& n : first.mounted.nodes) ids.push_back(n.layout_node);
    EXPECT_EQ(first.retained.node_ids, ids);

    auto second = retenido::mount_incremental_reciclando<Msg>(
        t, sample(), std::move(first.retained), std::move(first.mounted));
    // Same shape, so it is recycled: nothing is dirty, every node keeps its id, and the engine's
    // node count shows none were added.
    EXPECT_TRUE(second.recycled);
    EXPECT_FALSE(any_dirty(t, second.mounted));
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(second.mounted.nodes[i].layout_node, ids[i]);
    EXPECT_EQ(t.engine().len(), ids.size());
}

TEST(Mount, ChangedLabelDirtiesOnlyItsPath) {
    orvane_layout::LayoutTree t;
    auto f1 = retenido::mount_incremental_reciclando<Msg>(t, sample(), std::nullopt, std::nullopt);
    lay_out(t, f1.mounted);
    auto f2 = retenido::mount_incremental_reciclando<Msg>(
        t, sample("Adiós"), std::move(f1.retained), std::move(f1.mounted));
    ASSERT_TRUE(f2.recycled);
    const auto& n = f2.mounted.nodes;
    // The changed label and its ancestor, the root, are dirty; the column, its texts and the box
    // stay clean, and the label's measure entry carries the new text.
    EXPECT_TRUE(t.engine().dirty(n[1].layout_node));
    EXPECT_TRUE(t.engine().dirty(n[0].layout_node));
    for (std::size_t i : {2u, 3u, 4u, 5u}) EXPECT_FALSE(t.engine().dirty(n[i].layout_node)) << i;
    EXPECT_EQ(f2.mounted.measures.at(n[1].layout_node).content, "Adiós");
}

TEST(Mount, ChangedStyleDirtiesThatNodeEqualStyleNothing) {
    orvane_layout::LayoutTree t;
    auto f1 = retenido::mount_incremental_reciclando<Msg>(t, sample(), std::nullopt, std::nullopt);
    lay_out(t, f1.mounted);
    auto f2 = retenido::mount_incremental_reciclando<Msg>(
        t, sample("Hola", 31), std::move(f1.retained), std::move(f1.mounted));
    ASSERT_TRUE(f2.recycled);
    // Widening the box from 30 to 31 dirties the box at index 5 and updates its engine style,
    // while the label stays clean.
    EXPECT_TRUE(t.engine().dirty(f2.mounted.nodes[5].layout_node));
    EXPECT_FALSE(t.engine().dirty(f2.mounted.nodes[1].layout_node));
    EXPECT_EQ(t.engine().style(f2.mounted.nodes[5].layout_node).size.width,
              pf::Dimension::points(31));
}

TEST(Mount, ChangedChildCountRebuildsTheTree) {
    orvane_layout::LayoutTree t;
    auto f1 = retenido::mount_incremental_reciclando<Msg>(t, sample(), std::nullopt, std::nullopt);
    lay_out(t, f1.mounted);
    V bigger = sample();
    // A third text changes the column's child count, so the shape no longer matches and the tree
    // is mounted afresh.
    bigger.fields().children[1].fields().children.push_back(V{}.text("tres", 12, BLACK));
    auto f2 = retenido::mount_incremental_reciclando<Msg>(
        t, std::move(bigger), std::move(f1.retained), std::move(f1.mounted));
    EXPECT_FALSE(f2.recycled);
    EXPECT_EQ(f2.mounted.nodes.size(), 7u);
    EXPECT_EQ(t.engine().len(), 7u);  // cleared and refilled, nothing leaked
    EXPECT_EQ(f2.retained.node_ids.size(), 7u);
    // Child counts per node in pre-order: root 3, label 0, column 3, then three texts and the box
    // with none.
    EXPECT_EQ(f2.retained.last_counts, (std::vector<std::size_t>{3, 0, 3, 0, 0, 0, 0}));
    // The previous frame's storage holds nothing of it.
    EXPECT_EQ(f2.mounted.measures.size(), 4u);
}

TEST(Mount, SpanTextIsDirtyEveryRecycledFrame) {
    auto make = [] {
        TextSpec s;
        s.content = "rico";
        orvane_text::TextSpan sp;
        // Even with identical content every frame, the span text node is dirty on each recycled
        // frame, while its plain box sibling is not.
        sp.range = {0, 2};
        s.spans = std::vector<orvane_text::TextSpan>{sp};
        std::vector<V> kids;
        kids.push_back(V{}.text_spec(s));
        kids.push_back(box(1, 1));
        return V{}.children(std::move(kids));
    };
    orvane_layout::LayoutTree t;
    auto f1 = retenido::mount_incremental_reciclando<Msg>(t, make(), std::nullopt, std::nullopt);
    lay_out(t, f1.mounted);
    auto f2 = retenido::mount_incremental_reciclando<Msg>(t, make(), std::move(f1.retained),
                                                          std::move(f1.mounted));
    ASSERT_TRUE(f2.recycled);
    EXPECT_TRUE(t.engine().dirty(f2.mounted.nodes[1].layout_node));
    EXPECT_FALSE(t.engine().dirty(f2.mounted.nodes[2].layout_node));
}

TEST(Mount, MemoPlaceholderIsALeafAndDropsItsChildren) {
    orvane_layout::LayoutTree t;
    std::vector<V> kids;
    kids.push_back(box(1, 1));
    kids.push_back(box(1, 1));
    // The memo placeholder drops its two box children: it mounts as a leaf with key 5, ends at 2,
    // and has no children in the engine.
    V memo = V{}.children(std::move(kids)).memo(5, 1, [] { return V{}; });
    Mounted<Msg> m = montaje::mount(t, V{}.children([&] {
        std::vector<V> v;
        v.push_back(std::move(memo));
        return v;
    }()));
    ASSERT_EQ(m.nodes.size(), 2u);
    EXPECT_EQ(m.nodes[1].memo_key, std::optional<std::uint64_t>(5));
    EXPECT_EQ(m.nodes[1].subtree_end, 2u);
    EXPECT_EQ(t.engine().child_count(m.nodes[1].layout_node), 0u);
}

// A view that gains or loses .memo() keeps its child count but not its mounted shape: the
// second frame must mount afresh, with exactly the nodes it shows.
TEST(Mount, GainingOrLosingAMemoWithTheSameChildCountMountsAfresh) {
    // Both variants give the first child two view children; mounted, the memo form is 3 nodes and
    // the plain form 5.
    auto make = [](bool memo) {
        std::vector<V> pair;
        pair.push_back(box(1, 1));
        pair.push_back(box(1, 1));
        V a = V{}.children(std::move(pair));
        if (memo) a = std::move(a).memo(9, 1, [] { return V{}; });
        std::vector<V> kids;
        kids.push_back(std::move(a));
        kids.push_back(box(2, 2));
        return V{}.children(std::move(kids));
    };
    // Both directions are tried: plain then memo, and memo then plain.
    for (const bool first_memo : {false, true}) {
        SCOPED_TRACE(first_memo);
        orvane_layout::LayoutTree t;
        auto f1 = retenido::mount_incremental_reciclando<Msg>(t, make(first_memo), std::nullopt,
                                                              std::nullopt);
        lay_out(t, f1.mounted);
        auto f2 = retenido::mount_incremental_reciclando<Msg>(
            t, make(!first_memo), std::move(f1.retained), std::move(f1.mounted));
        EXPECT_FALSE(f2.recycled);
        EXPECT_EQ(f2.mounted.nodes.size(), first_memo ? 5u : 3u);
        // After a fresh mount the engine holds exactly the nodes shown, with none left over from
        // the other shape.
        EXPECT_EQ(t.engine().len(), f2.mounted.nodes.size());
        lay_out(t, f2.mounted);
        // The same shape again recycles.
        auto f3 = retenido::mount_incremental_reciclando<Msg>(
            t, make(!first_memo), std::move(f2.retained), std::move(f2.mounted));
        EXPECT_TRUE(f3.recycled);
        EXPECT_EQ(f3.mounted.nodes.size(), first_memo ? 5u : 3u);
    }
}

TEST(Mount, AttributesMoveIntoTheMountedNode) {
    orvane_layout::LayoutTree t;
    V v = box(10, 10)
              .on_click(Msg{1, "a"})
              .background(Color{0, 1, 0, 1})
              .focus_id(77)
              .cursor(3)
              .on_right_click(Msg{2, "b"})
              .layout_builder([](float, float) { return V{}; });
    Mounted<Msg> m = montaje::mount(t, std::move(v));
    // Each attribute set on the view moves onto its mounted node, and the builder becomes only a
    // flag.
    const auto& n = m.nodes[0];
    EXPECT_EQ(n.on_click, (Msg{1, "a"}));
    EXPECT_EQ(n.background, (Color{0, 1, 0, 1}));
    EXPECT_EQ(n.focus_id, std::optional<std::uint64_t>(77));
    EXPECT_EQ(n.cursor, std::optional<std::uint8_t>(3));
    EXPECT_EQ(n.on_right_click, (Msg{2, "b"}));
    EXPECT_TRUE(n.has_layout_builder);
    EXPECT_FALSE(n.underlay);
    // A view without a rare record gives every rare attribute its default.
    Mounted<Msg> plain = montaje::mount(t, box(1, 1));
    // Without a rare record, image_fit takes its default value 4 and there is no focus id.
    EXPECT_EQ(plain.nodes[0].image_fit, 4);
    EXPECT_FALSE(plain.nodes[0].focus_id);
}
