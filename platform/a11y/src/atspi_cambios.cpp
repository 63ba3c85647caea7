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

using Indice = std::unordered_map<NodeId, const Node*>;

Indice indexar(const TreeUpdate* t) {
    Indice ix;
    if (!t) return ix;
    ix.reserve(t->nodes.size());
    for (const auto& [id, n] : t->nodes) ix.emplace(id, &n);
    return ix;
}

const Node* buscar(const Indice& ix, NodeId id) {
    const auto it = ix.find(id);
    return it == ix.end() ? nullptr : it->second;
}

// The application object's one child is the tree's root, when the tree has it.
std::vector<NodeId> hijos(const TreeUpdate* t, const Indice& ix, NodeId id) {
    if (id == APPLICATION) {
        if (t && buscar(ix, t->root)) return {t->root};
        return {};
    }
    const Node* n = buscar(ix, id);
    return n ? n->children : std::vector<NodeId>{};
}

Change cambio(Change::Kind k, NodeId fuente) {
    Change c;
    c.kind = k;
    c.source = fuente;
    return c;
}

Change de_hijo(Change::Kind k, NodeId fuente, NodeId hijo, std::size_t indice) {
    Change c = cambio(k, fuente);
    c.child = hijo;
    c.index = std::int32_t(indice);
    return c;
}

Change de_texto(Change::Kind k, NodeId fuente, const std::optional<std::string>& t) {
    Change c = cambio(k, fuente);
    c.text = t.value_or("");
    return c;
}

Change de_estado(NodeId fuente, State st, bool on) {
    Change c = cambio(Change::Kind::State, fuente);
    c.state = st;
    c.on = on;
    return c;
}

constexpr State ESTADOS[] = {
    State::Active,     State::Checked,    State::Collapsed, State::Editable,  State::Enabled,
    State::Expandable, State::Expanded,   State::Focusable, State::Focused,   State::MultiLine,
    State::Pressed,    State::Selectable, State::Selected,  State::Sensitive, State::Showing,
    State::SingleLine, State::Visible,    State::Required,  State::Checkable, State::ReadOnly,
};

}  // namespace

std::vector<Change> changes(const TreeUpdate* before, const TreeUpdate& after) {
    using K = Change::Kind;
    const Indice antes = indexar(before);
    const Indice despues = indexar(&after);
    std::vector<Change> out;

    // A node that is in both trees under one id and plays the same role stays the same.
    auto sigue = [&](NodeId id) {
        if (id == APPLICATION) return true;
        const Node* a = buscar(antes, id);
        const Node* d = buscar(despues, id);
        return a && d && a->role == d->role;
    };

    auto comparar_hijos = [&](NodeId id) {
        const auto viejos = hijos(before, antes, id);
        const auto nuevos = hijos(&after, despues, id);
        if (viejos == nuevos && std::all_of(nuevos.begin(), nuevos.end(), sigue)) return;
        auto contiene = [&](const std::vector<NodeId>& v, NodeId h) {
            return sigue(h) && std::find(v.begin(), v.end(), h) != v.end();
        };
        // Removals last to first, so that each index holds while the client applies them.
        for (std::size_t i = viejos.size(); i-- > 0;)
            if (!contiene(nuevos, viejos[i]))
                out.push_back(de_hijo(K::ChildRemoved, id, viejos[i], i));
        for (std::size_t i = 0; i < nuevos.size(); ++i)
            if (!contiene(viejos, nuevos[i]))
                out.push_back(de_hijo(K::ChildAdded, id, nuevos[i], i));
    };

    comparar_hijos(APPLICATION);
    for (const auto& [id, n] : after.nodes)
        if (sigue(id)) comparar_hijos(id);

    if (before) {
        for (const auto& [id, n] : before->nodes)
            if (!sigue(id)) out.push_back(cambio(K::Gone, id));
    }

    for (const auto& [id, d] : after.nodes) {
        if (!sigue(id)) continue;
        const Node& a = *buscar(antes, id);
        if (a.label != d.label) out.push_back(de_texto(K::Name, id, d.label));
        if (a.description != d.description)
            out.push_back(de_texto(K::Description, id, d.description));
        const StateSet ea = states_of(a, before->focus == id);
        const StateSet ed = states_of(d, after.focus == id);
        for (State st : ESTADOS)
            if (has(ea, st) != has(ed, st)) out.push_back(de_estado(id, st, has(ed, st)));
    }

    const bool foco_nuevo = !before || before->focus != after.focus || !sigue(after.focus);
    if (foco_nuevo && buscar(despues, after.focus)) {
        // A node that is new, or new in its role, has had no focused state to change.
        if (!sigue(after.focus)) out.push_back(de_estado(after.focus, State::Focused, true));
        out.push_back(cambio(K::Focus, after.focus));
    }
    return out;
}

}  // namespace platform::a11y::atspi
