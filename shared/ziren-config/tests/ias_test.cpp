// The named language-model list.
#include <gtest/gtest.h>

#include "ziren_config/config.hpp"

namespace zc = ziren_config;

namespace {

zc::LlmSettings with_backend(const char* b) {
    return zc::LlmSettings{b, "", "", "", ""};
}

}  // namespace

TEST(Ias, NamesAndLookupWithABlankLabel) {
    zc::AiConfig ai;
    ai.principal_nombre = "  ";
    ai.llm.backend = "p";
    ai.ias = {{"a", with_backend("a")}, {"a", with_backend("a2")}};
    EXPECT_EQ(ai.principal_label(), "principal");
    EXPECT_EQ(ai.nombres(), (std::vector<std::string>{"principal", "a", "a"}));
    EXPECT_EQ(ai.por_nombre("principal"), &ai.llm);
    ASSERT_NE(ai.por_nombre("a"), nullptr);
    EXPECT_EQ(ai.por_nombre("a")->backend, "a");  // the first of a repeated name
    EXPECT_EQ(ai.por_nombre("b"), nullptr);
}

TEST(Ias, AddAndUniqueNames) {
    zc::AiConfig ai;
    EXPECT_EQ(ai.nombre_ia_unico("   "), "IA");
    EXPECT_EQ(ai.agregar_ia(), "IA");
    EXPECT_EQ(ai.agregar_ia(), "IA 2");
    EXPECT_EQ(ai.agregar_ia(), "IA 3");
    EXPECT_EQ(ai.ias.back(), (zc::NamedLlm{"IA 3", zc::LlmSettings{}}));
    EXPECT_EQ(ai.nombre_ia_unico(" principal "), "principal 2");

    zc::AiConfig labelled;
    labelled.principal_nombre = "IA";
    EXPECT_EQ(labelled.agregar_ia(), "IA 2");
}

TEST(Ias, DuplicateCopiesTheSettings) {
    zc::AiConfig ai;
    ai.ias = {{"x", with_backend("bx")}};
    EXPECT_EQ(ai.duplicar_ia("x"), "x copia");
    EXPECT_EQ(ai.duplicar_ia("x"), "x copia 2");
    EXPECT_EQ(ai.ias.back().settings.backend, "bx");
    ai.llm.backend = "p";
    EXPECT_EQ(ai.duplicar_ia("principal"), "principal copia");
    EXPECT_EQ(ai.ias.back().settings.backend, "p");
    EXPECT_EQ(ai.duplicar_ia("nadie"), std::nullopt);
    EXPECT_EQ(ai.ias.size(), 4u);
}

TEST(Ias, DeleteDropsTheMappingsThatNamedIt) {
    zc::AiConfig ai;
    ai.ias = {{"a", {}}, {"b", {}}};
    ai.por_rol = {{"r1", "a"}, {"r2", "b"}};
    ai.por_app = {{"app", "a"}};
    EXPECT_FALSE(ai.eliminar_ia("principal"));
    EXPECT_FALSE(ai.eliminar_ia("c"));
    EXPECT_TRUE(ai.eliminar_ia("a"));
    ASSERT_EQ(ai.ias.size(), 1u);
    EXPECT_EQ(ai.ias[0].nombre, "b");
    EXPECT_EQ(ai.por_rol, (std::map<std::string, std::string>{{"r2", "b"}}));
    EXPECT_TRUE(ai.por_app.empty());
}

TEST(Ias, RenameKeepsNamesUniqueAndMappingsInStep) {
    zc::AiConfig ai;
    ai.ias = {{"a", {}}, {"b", {}}};
    ai.por_rol = {{"r", "principal"}};
    ai.por_app = {{"x", "a"}};
    EXPECT_FALSE(ai.renombrar_ia("a", "b"));
    EXPECT_FALSE(ai.renombrar_ia("a", "principal"));
    EXPECT_FALSE(ai.renombrar_ia("a", "  "));
    EXPECT_FALSE(ai.renombrar_ia("nadie", "z"));
    EXPECT_TRUE(ai.renombrar_ia("a", "a"));
    EXPECT_TRUE(ai.renombrar_ia("a", " c "));
    EXPECT_EQ(ai.ias[0].nombre, "c");
    EXPECT_EQ(ai.por_app.at("x"), "c");
    EXPECT_TRUE(ai.renombrar_ia("principal", "jefe"));
    EXPECT_EQ(ai.principal_nombre, "jefe");
    EXPECT_EQ(ai.por_rol.at("r"), "jefe");
}

TEST(Ias, SetFieldTakesFourFields) {
    zc::AiConfig ai;
    ai.ias = {{"a", {}}};
    EXPECT_TRUE(ai.set_ia_campo("a", "api_key", " k "));
    EXPECT_EQ(ai.ias[0].settings.api_key, " k ");
    EXPECT_TRUE(ai.set_ia_campo("principal", "endpoint", "e"));
    EXPECT_EQ(ai.llm.endpoint, "e");
    EXPECT_FALSE(ai.set_ia_campo("a", "alcance", "x"));
    EXPECT_FALSE(ai.set_ia_campo("nadie", "model", "x"));
    EXPECT_TRUE(ai.ias[0].settings.alcance.empty());
}

TEST(Ias, MakePrincipalSwapsInPlace) {
    zc::AiConfig ai;
    ai.llm = with_backend("p");
    ai.ias = {{"a", with_backend("a")}, {"b", with_backend("b")}, {"c", with_backend("c")}};
    EXPECT_FALSE(ai.hacer_principal("principal"));
    EXPECT_FALSE(ai.hacer_principal("nadie"));
    EXPECT_TRUE(ai.hacer_principal("b"));
    EXPECT_EQ(ai.principal_nombre, "b");
    EXPECT_EQ(ai.llm.backend, "b");
    ASSERT_EQ(ai.ias.size(), 3u);
    EXPECT_EQ(ai.ias[0].nombre, "a");
    EXPECT_EQ(ai.ias[1], (zc::NamedLlm{"principal", with_backend("p")}));
    EXPECT_EQ(ai.ias[2].nombre, "c");
}

TEST(Ias, ResolvePrefersTheApplicationAndFallsBackToThePrincipal) {
    zc::AiConfig ai;
    ai.llm = with_backend("p");
    ai.ias = {{"a", with_backend("a")}, {"b", with_backend("b")}};
    ai.por_rol = {{"rol", "b"}, {"vacio", "  "}};
    ai.por_app = {{"app", "a"}, {"rota", "borrado"}};
    EXPECT_EQ(ai.resolve(std::nullopt, std::nullopt).backend, "p");
    EXPECT_EQ(ai.resolve("rol", std::nullopt).backend, "b");
    EXPECT_EQ(ai.resolve("rol", "app").backend, "a");
    EXPECT_EQ(ai.resolve("rol", "rota").backend, "p");
    EXPECT_EQ(ai.resolve("rol", "otra").backend, "b");
    EXPECT_EQ(ai.resolve("vacio", std::nullopt).backend, "p");
}

// Names taken from the record itself, as a settings screen passes them: the operations must
// not read them after changing what they point into.
TEST(Ias, NamesThatPointIntoTheRecord) {
    zc::AiConfig ai;
    ai.ias = {{"uno", with_backend("x")}, {"dos", {}}};
    ai.por_rol = {{"r", "uno"}};
    ai.por_app = {{"app", "uno"}};
    EXPECT_TRUE(ai.renombrar_ia(ai.ias[0].nombre, "tres"));
    EXPECT_EQ(ai.ias[0].nombre, "tres");
    EXPECT_EQ(ai.por_rol.at("r"), "tres");
    EXPECT_EQ(ai.por_app.at("app"), "tres");

    ai.principal_nombre = "jefe";
    ai.por_rol["p"] = "jefe";
    EXPECT_TRUE(ai.renombrar_ia(ai.principal_nombre, "jefa"));
    EXPECT_EQ(ai.principal_nombre, "jefa");
    EXPECT_EQ(ai.por_rol.at("p"), "jefa");

    ASSERT_TRUE(ai.duplicar_ia(ai.ias[1].nombre));
    EXPECT_EQ(ai.ias.back().nombre, "dos copia");
    EXPECT_TRUE(ai.set_ia_campo(ai.ias[0].nombre, "model", ai.ias[0].nombre));
    EXPECT_EQ(ai.ias[0].settings.model, "tres");
    EXPECT_TRUE(ai.hacer_principal(ai.ias[1].nombre));
    EXPECT_EQ(ai.principal_nombre, "dos");

    EXPECT_TRUE(ai.eliminar_ia(ai.ias[0].nombre));
    EXPECT_EQ(ai.ias.size(), 2u);
    EXPECT_EQ(ai.por_rol.count("r"), 0u);
    EXPECT_EQ(ai.por_app.count("app"), 0u);
}
