// The accessibility tree of a mounted frame: ids, the window root, roles, labels and their
// fallbacks, states, the click-target rule, the positional click and the focus.
#include <gtest/gtest.h>

#include "orvane_compositor/mount.hpp"
#include "orvane_ui/a11y.hpp"

using orvane_compositor::View;
using platform::a11y::NodeId;
using platform::a11y::Role;
namespace a11y = orvane_ui::a11y;

namespace {

using V = View<int>;

// A mounted view; node i gets the rectangle (10 i, 20 i, 100, 40) unless told it has none.
struct Montado {
    orvane_layout::LayoutTree arbol;
    orvane_compositor::Mounted<int> m;
    orvane_layout::ComputedLayout layout;

    explicit Montado(V v, std::vector<std::size_t> sin_caja = {}) {
        m = orvane_compositor::render::montaje::mount(arbol, std::move(v));
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            if (std::find(sin_caja.begin(), sin_caja.end(), i) == sin_caja.end())
                layout.insert(m.nodes[i].layout_node,
                              {10.0f * float(i), 20.0f * float(i), 100, 40});
    }
    orvane_compositor::NodeSeq seq() const { return orvane_compositor::node_seq(m.nodes); }
    platform::a11y::TreeUpdate arbol_a11y(std::optional<std::uint64_t> foco = {}) const {
        return a11y::arbol_de(m.nodes, layout, foco);
    }
    std::optional<std::size_t> objetivo(std::size_t i) const {
        return a11y::click_target(seq(), a11y::clics_propios(m.nodes), i);
    }
};

V hijos(V v, std::vector<V> h) {
    return std::move(v).children(std::move(h));
}

V texto(std::string t) {
    return V{}.text(std::move(t), 12, {1, 1, 1, 1});
}

const platform::a11y::Node& nodo(const platform::a11y::TreeUpdate& t, NodeId id) {
    const auto* n = t.find(id);
    EXPECT_NE(n, nullptr) << "sin nodo " << id;
    static const platform::a11y::Node vacio;
    return n ? *n : vacio;
}

}  // namespace

TEST(ArbolA11y, TheWindowIsNodeOneAndEveryMountedNodeIsThousandPlusItsIndex) {
    // Pre-order: raíz 0, a 1, a.c 2, b 3; none of them has semantics, text or a click.
    Montado m(hijos(V{}, [] {
        std::vector<V> h;
        h.push_back(hijos(V{}, [] {
            std::vector<V> c;
            c.push_back(V{});
            return c;
        }()));
        h.push_back(V{});
        return h;
    }()));
    const auto t = m.arbol_a11y();
    ASSERT_EQ(t.nodes.size(), 5u);
    EXPECT_EQ(t.root, 1u);
    EXPECT_EQ(t.focus, 1u);
    std::vector<NodeId> ids;
    for (const auto& [id, n] : t.nodes) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<NodeId>{1, 1000, 1001, 1002, 1003}));
    const auto& raiz = nodo(t, 1);
    EXPECT_EQ(raiz.role, Role::Window);
    EXPECT_EQ(raiz.label, "Orvane");
    EXPECT_EQ(raiz.children, (std::vector<NodeId>{1000}));
    EXPECT_FALSE(raiz.bounds);
    EXPECT_EQ(nodo(t, 1000).children, (std::vector<NodeId>{1001, 1003}));
    EXPECT_EQ(nodo(t, 1001).children, (std::vector<NodeId>{1002}));
    EXPECT_TRUE(nodo(t, 1003).children.empty());
    EXPECT_EQ(nodo(t, 1002).role, Role::GenericContainer);
    EXPECT_EQ(nodo(t, 1002).bounds, (platform::a11y::Rect{20, 40, 120, 80}));
}

TEST(ArbolA11y, AnEmptyFrameLeavesTheWindowAloneAndANodeWithoutLayoutHasNoBounds) {
    const orvane_compositor::Mounted<int> vacio;
    const auto t = a11y::build_tree(orvane_compositor::node_seq(vacio.nodes),
                                    orvane_layout::ComputedLayout{}, {}, std::nullopt, "Orvane");
    ASSERT_EQ(t.nodes.size(), 1u);
    EXPECT_TRUE(t.nodes[0].second.children.empty());
    EXPECT_EQ(t.focus, 1u);

    Montado m(hijos(V{},
                    [] {
                        std::vector<V> h;
                        h.push_back(texto("a"));
                        return h;
                    }()),
              {1});
    EXPECT_FALSE(nodo(m.arbol_a11y(), 1001).bounds);
    EXPECT_TRUE(nodo(m.arbol_a11y(), 1000).bounds);
}

TEST(ArbolA11y, RolesComeFromTheThirtyThreeCodeTable) {
    const std::pair<std::uint8_t, Role> tabla[] = {
        {0, Role::Button},
        {1, Role::TextInput},
        {2, Role::Heading},
        {7, Role::Tab},
        {8, Role::Image},
        {10, Role::Group},
        {11, Role::TabList},
        {16, Role::ListItem},
        {22, Role::ColumnHeader},
        {25, Role::Status},
        {27, Role::Switch},
        {29, Role::MultilineTextInput},
        {31, Role::Splitter},
        {32, Role::GenericContainer},
        {33, Role::GenericContainer},
        {255, Role::GenericContainer},
    };
    for (const auto& [codigo, rol] : tabla) {
        EXPECT_EQ(a11y::role_of_code(codigo), rol) << int(codigo);
        Montado m(V{}.role(codigo));
        EXPECT_EQ(nodo(m.arbol_a11y(), 1000).role, rol) << int(codigo);
    }
}

TEST(ArbolA11y, LabelFallsBackToTheTextThenTheAltTextOnlyUnderSemantics) {
    struct Caso {
        const char* nombre;
        V vista;
        std::optional<std::string> etiqueta;
    };
    Caso casos[] = {
        {"aria_label antes que el texto", texto("texto").role(0).aria_label("aria"), "aria"},
        {"sin aria_label, el texto", texto("texto").role(0), "texto"},
        {"sin texto, alt_text", V{}.role(8).alt_text("código QR"), "código QR"},
        {"texto antes que alt_text", texto("texto").role(8).alt_text("alt"), "texto"},
        {"sin semántica, el texto", texto("suelto"), "suelto"},
        {"sin semántica no hay alt_text", V{}.alt_text("alt"), std::nullopt},
        {"semántica sin textos", V{}.role(10), std::nullopt},
        {"aria_label sin rol", V{}.aria_label("sólo etiqueta"), "sólo etiqueta"},
    };
    for (auto& c : casos) {
        Montado m(std::move(c.vista));
        EXPECT_EQ(nodo(m.arbol_a11y(), 1000).label, c.etiqueta) << c.nombre;
    }
}

TEST(ArbolA11y, SemanticsSetDescriptionValueAndStates) {
    struct Caso {
        const char* nombre;
        V vista;
        std::optional<bool> toggled, expanded;
        bool disabled, readonly, required;
    };
    Caso casos[] = {
        {"nada", V{}.role(0), {}, {}, false, false, false},
        {"pulsado", V{}.role(0).aria_pressed(true), true, {}, false, false, false},
        {"marcado gana a pulsado",
         V{}.role(3).aria_pressed(true).aria_checked(false),
         false,
         {},
         false,
         false,
         false},
        {"expandido", V{}.role(18).aria_expanded(false), {}, false, false, false, false},
        {"deshabilitado", V{}.role(0).aria_disabled(true), {}, {}, true, false, false},
        {"falso no deshabilita", V{}.role(0).aria_disabled(false), {}, {}, false, false, false},
        {"sólo lectura y requerido",
         V{}.role(1).aria_readonly(true).aria_required(true),
         {},
         {},
         false,
         true,
         true},
    };
    for (auto& c : casos) {
        Montado m(std::move(c.vista));
        const auto t = m.arbol_a11y();
        const auto& n = nodo(t, 1000);
        EXPECT_EQ(n.toggled, c.toggled) << c.nombre;
        EXPECT_EQ(n.expanded, c.expanded) << c.nombre;
        EXPECT_EQ(n.disabled, c.disabled) << c.nombre;
        EXPECT_EQ(n.readonly, c.readonly) << c.nombre;
        EXPECT_EQ(n.required, c.required) << c.nombre;
    }
    Montado m(V{}.role(9).aria_description("volumen").aria_value("7"));
    const auto t = m.arbol_a11y();
    const auto& n = nodo(t, 1000);
    EXPECT_EQ(n.description, "volumen");
    EXPECT_EQ(n.value, "7");
    EXPECT_FALSE(n.label);
}

namespace {

std::optional<int> al_centro(float, float, float, float) {
    return 7;
}

V boton_texto(int msg) {
    return texto("ok").on_click(msg);
}

}  // namespace

TEST(ArbolA11y, ClickTargetRule) {
    struct Caso {
        const char* nombre;
        V vista;
        std::size_t indice;
        std::optional<std::size_t> objetivo;
    };
    Caso casos[] = {
        {"su propio mensaje", V{}.on_click(1), 0, 0},
        {"su propio clic posicional", V{}.on_click_at(al_centro), 0, 0},
        {"un rol con un hijo clicable sin semántica",
         hijos(V{}.role(0),
               [] {
                   std::vector<V> h;
                   h.push_back(texto("x"));
                   h.push_back(boton_texto(1));
                   return h;
               }()),
         0, 2},
        {"un rol con dos hijos clicables",
         hijos(V{}.role(0),
               [] {
                   std::vector<V> h;
                   h.push_back(boton_texto(1));
                   h.push_back(boton_texto(2));
                   return h;
               }()),
         0, std::nullopt},
        {"el hijo clicable con rol propio no cuenta",
         hijos(V{}.role(0),
               [] {
                   std::vector<V> h;
                   h.push_back(boton_texto(1).role(7));
                   return h;
               }()),
         0, std::nullopt},
        {"un hijo con rol 32 cuenta como sin rol",
         hijos(V{}.role(0),
               [] {
                   std::vector<V> h;
                   h.push_back(boton_texto(1).aria_label("x"));
                   return h;
               }()),
         0, 1},
        {"bajo un hijo con rol se sigue mirando",
         hijos(V{}.role(0),
               [] {
                   std::vector<V> h;
                   h.push_back(hijos(V{}.role(7), [] {
                       std::vector<V> n;
                       n.push_back(boton_texto(1));
                       return n;
                   }()));
                   return h;
               }()),
         0, 2},
        {"sin semántica no hereda el clic",
         hijos(V{},
               [] {
                   std::vector<V> h;
                   h.push_back(boton_texto(1));
                   return h;
               }()),
         0, std::nullopt},
        {"rol 32 no hereda el clic",
         hijos(V{}.aria_label("grupo"),
               [] {
                   std::vector<V> h;
                   h.push_back(boton_texto(1));
                   return h;
               }()),
         0, std::nullopt},
        {"fuera de la lista", V{}.on_click(1), 1, std::nullopt},
    };
    for (auto& c : casos) {
        Montado m(std::move(c.vista));
        EXPECT_EQ(m.objetivo(c.indice), c.objetivo) << c.nombre;
        if (c.indice < m.m.nodes.size()) {
            // The tree's click action follows the same rule.
            const auto t = m.arbol_a11y();
            EXPECT_EQ(nodo(t, 1000 + c.indice).click, c.objetivo.has_value()) << c.nombre;
        }
    }
}

TEST(ArbolA11y, PositionalClickRunsAtTheRectangleCentreAndNeedsARectangle) {
    struct Visto {
        float x = -1, y = -1, w = -1, h = -1;
    };
    auto visto = std::make_shared<Visto>();
    auto clic = [visto](float x, float y, float w, float h) -> std::optional<int> {
        *visto = {x, y, w, h};
        return 42;
    };
    {
        Montado m(V{}.on_click_at(clic).on_click(5));
        const auto msg = a11y::click_message(m.m.nodes[0], m.layout);
        EXPECT_EQ(msg, 42);  // the callback is preferred to the message
        EXPECT_EQ(visto->x, 50.0f);
        EXPECT_EQ(visto->y, 20.0f);
        EXPECT_EQ(visto->w, 100.0f);
        EXPECT_EQ(visto->h, 40.0f);
    }
    {
        *visto = {};
        Montado m(V{}.on_click_at(clic).on_click(5), {0});
        EXPECT_EQ(a11y::click_message(m.m.nodes[0], m.layout), std::nullopt);
        EXPECT_EQ(visto->x, -1.0f);  // not called
    }
    {
        Montado m(V{}.on_click(5), {0});
        EXPECT_EQ(a11y::click_message(m.m.nodes[0], m.layout), 5);
    }
}

TEST(ArbolA11y, FocusIsTheFirstNodeCarryingTheFocusIdElseTheWindow) {
    Montado m(hijos(V{}, [] {
        std::vector<V> h;
        h.push_back(V{}.focus_id(4));
        h.push_back(V{}.focus_id(9));
        h.push_back(V{}.focus_id(9));
        return h;
    }()));
    EXPECT_EQ(m.arbol_a11y(9).focus, 1002u);
    EXPECT_EQ(m.arbol_a11y(4).focus, 1001u);
    EXPECT_EQ(m.arbol_a11y(77).focus, 1u);
    EXPECT_EQ(m.arbol_a11y().focus, 1u);
    const auto t = m.arbol_a11y();
    EXPECT_TRUE(nodo(t, 1001).focus);
    EXPECT_FALSE(nodo(t, 1000).focus);
}
