// The events that tell a screen reader how one tree became the next.
//
// Ids are positions in the tree, so an id may stand for another node after a change of
// shape: a node whose role changed is announced as gone and added again, so that clients
// drop what they kept of it.
#include <algorithm>
#include <unordered_map>

#include "platform_a11y/atspi.hpp"

namespace platform::a11y::atspi {

namespace {

using Index = std::unordered_map<NodeId, const Node*>;

Index index_of(const TreeUpdate* t) {
    Index ix;
    if (!t) return ix;
    ix.reserve(t->nodes.size());
    for (const auto& [id, n] : t->nodes) ix.emplace(id, &n);
    return ix;
}

const Node* find_in(const Index& ix, NodeId id) {
    const auto it = ix.find(id);
    return it == ix.end() ? nullptr : it->second;
}

// The application object's one child is the tree's root, when the tree has it.
std::vector<NodeId> children_in(const TreeUpdate* t, const Index& ix, NodeId id) {
    if (id == APPLICATION) {
        if (t && find_in(ix, t->root)) return {t->root};
        return {};
    }
    const Node* n = find_in(ix, id);
    return n ? n->children : std::vector<NodeId>{};
}

Change change_of(Change::Kind k, NodeId source) {
    Change c;
    c.kind = k;
    c.source = source;
    return c;
}

Change child_change(Change::Kind k, NodeId source, NodeId child, std::size_t index) {
    Change c = change_of(k, source);
    c.child = child;
    c.index = std::int32_t(index);
    return c;
}

Change text_change(Change::Kind k, NodeId source, const std::optional<std::string>& t) {
    Change c = change_of(k, source);
    c.text = t.value_or("");
    return c;
}

Change state_change(NodeId source, State st, bool on) {
    Change c = change_of(Change::Kind::State, source);
    c.state = st;
    c.on = on;
    return c;
}

constexpr State ALL_STATES[] = {
    State::Active,     State::Checked,    State::Collapsed, State::Editable,  State::Enabled,
    State::Expandable, State::Expanded,   State::Focusable, State::Focused,   State::MultiLine,
    State::Pressed,    State::Selectable, State::Selected,  State::Sensitive, State::Showing,
    State::SingleLine, State::Visible,    State::Required,  State::Checkable, State::ReadOnly,
};

}  // namespace

std::vector<Change> changes(const TreeUpdate* before, const TreeUpdate& after) {
    using K = Change::Kind;
    const Index old_index = index_of(before);
    const Index new_index = index_of(&after);
    std::vector<Change> out;

    // A node that is in both trees under one id and plays the same role stays the same.
    auto stays = [&](NodeId id) {
        if (id == APPLICATION) return true;
        const Node* a = find_in(old_index, id);
        const Node* d = find_in(new_index, id);
        return a && d && a->role == d->role;
    };

    auto compare_children = [&](NodeId id) {
        const auto old_children = children_in(before, old_index, id);
        const auto new_children = children_in(&after, new_index, id);
        if (old_children == new_children &&
            std::all_of(new_children.begin(), new_children.end(), stays))
            return;
        auto kept_in = [&](const std::vector<NodeId>& v, NodeId h) {
            return stays(h) && std::find(v.begin(), v.end(), h) != v.end();
        };
        // Removals last to first, so that each index holds while the client applies them.
        for (std::size_t i = old_children.size(); i-- > 0;)
            if (!kept_in(new_children, old_children[i]))
                out.push_back(child_change(K::ChildRemoved, id, old_children[i], i));
        for (std::size_t i = 0; i < new_children.size(); ++i)
            if (!kept_in(old_children, new_children[i]))
                out.push_back(child_change(K::ChildAdded, id, new_children[i], i));
    };

    compare_children(APPLICATION);
    for (const auto& [id, n] : after.nodes)
        if (stays(id)) compare_children(id);

    if (before) {
        for (const auto& [id, n] : before->nodes)
            if (!stays(id)) out.push_back(change_of(K::Gone, id));
    }

    for (const auto& [id, d] : after.nodes) {
        if (!stays(id)) continue;
        const Node& a = *find_in(old_index, id);
        if (a.label != d.label) out.push_back(text_change(K::Name, id, d.label));
        if (a.description != d.description)
            out.push_back(text_change(K::Description, id, d.description));
        const StateSet was = states_of(a, before->focus == id);
        const StateSet now = states_of(d, after.focus == id);
        for (State st : ALL_STATES)
            if (has(was, st) != has(now, st)) out.push_back(state_change(id, st, has(now, st)));
    }

    const bool focus_moved = !before || before->focus != after.focus || !stays(after.focus);
    if (focus_moved && find_in(new_index, after.focus)) {
        // A node that is new, or new in its role, has had no focused state to change.
        if (!stays(after.focus)) out.push_back(state_change(after.focus, State::Focused, true));
        out.push_back(change_of(K::Focus, after.focus));
    }
    return out;
}

}  // namespace platform::a11y::atspi
