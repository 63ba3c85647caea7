// Known folders, layer files, merge and load, the queries, and the sparse save.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "entorno.hpp"
#include "ziren_config/config.hpp"

namespace zc = ziren_config;
namespace pj = platform::json;
namespace fs = std::filesystem;

namespace {

// Saves in these tests land in dir / "config.json", so dir is the configuration directory here.
// put and get read and write layer files inside it.
class Capas : public zc_test::ConfigDirTest {
  protected:
    void put(const char* name, const std::string& text) { zc_test::write_file(dir / name, text); }
    std::string get(const char* name) { return zc_test::read_text(dir / name); }
};

// If stat fails, st stays zeroed and this returns 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

// The test changes the process environment and leaves it changed. A relative XDG_CONFIG_HOME is
// ignored in favour of HOME/.config, while an absolute XDG_DATA_HOME is used as given.
TEST(KnownFolders, XdgWhenAbsoluteElseHome) {
    ::setenv("HOME", "/home/ana", 1);
    ::setenv("XDG_CONFIG_HOME", "relativo/cfg", 1);
    ::setenv("XDG_DATA_HOME", "/datos", 1);
    EXPECT_EQ(zc::roaming_folder(), fs::path("/home/ana/.config"));
    EXPECT_EQ(zc::local_folder(), fs::path("/datos"));
    EXPECT_EQ(zc::config_dir(), fs::path("/home/ana/.config/ziren/config"));
    EXPECT_EQ(zc::credentials_path(), fs::path("/home/ana/.config/ziren/config/credenciales.json"));
    EXPECT_EQ(zc::ZirenConfig::path_for(zc::ConfigLayer::Context),
              fs::path("/home/ana/.config/ziren/config/context.json"));
    // The System layer has no file path here, so reading or saving it gives nothing or fails.
    EXPECT_EQ(zc::ZirenConfig::path_for(zc::ConfigLayer::System), std::nullopt);
    ::setenv("XDG_CONFIG_HOME", "/x", 1);
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(zc::local_folder(), fs::path("/home/ana/.local/share"));
    // Once XDG_CONFIG_HOME is absolute, the user file lives under it.
    EXPECT_EQ(zc::user_config_path(), fs::path("/x/ziren/config/config.json"));
    // Without a home the local folder cannot be found, so there is no configuration directory.
    ::unsetenv("HOME");
    EXPECT_EQ(zc::config_dir(), std::nullopt);
    EXPECT_EQ(zc::ZirenConfig::path(), std::nullopt);
    // With no configuration directory, load falls back to the defaults and save reports
    // NoConfigDir instead of writing anywhere.
    EXPECT_EQ(zc::ZirenConfig::load(), zc::ZirenConfig::defaults());
    EXPECT_EQ(zc::ZirenConfig::load_layer(zc::ConfigLayer::User), std::nullopt);
    auto saved = zc::ZirenConfig::defaults().save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, zc::ConfigError::Kind::NoConfigDir);
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(zc::roaming_folder(), std::nullopt);
}

// Objects merge key by key and recursively. Arrays and scalars replace the old value, and a null
// is stored as a value, not treated as a deletion. A source that is not an object replaces the
// whole base.
TEST(Merge, ObjectsMergeAnythingElseReplaces) {
    pj::Value base = *pj::parse(R"({"a": {"b": 1, "c": [1, 2]}, "d": 1})");
    zc::merge_json(base, *pj::parse(R"({"a": {"c": [3], "e": null}, "d": {"x": 1}})"));
    EXPECT_EQ(base.dump(), R"({"a":{"b":1,"c":[3],"e":null},"d":{"x":1}})");
    zc::merge_json(base, *pj::parse("[1]"));
    EXPECT_EQ(base.dump(), "[1]");
}

TEST_F(Capas, NoFileGivesTheDefaultsSilently) {
    EXPECT_EQ(zc::ZirenConfig::load(), zc::ZirenConfig::defaults());
    EXPECT_TRUE(taken_warnings().empty());
}

// Files apply in the order config.json, credenciales.json, context.json, so context's lang wins.
// The size of 6 shows the file's modules merging into the default map: fesk is overridden, not
// added.
TEST_F(Capas, LayersOverrideInOrder) {
    put("config.json", R"({"lang": "en", "modules": {"fesk": false},
                          "ai": {"llm": {"model": "m", "backend": "b"}}})");
    put("credenciales.json", R"({"ai": {"llm": {"api_key": "k"}}})");
    put("context.json", R"({"lang": "qu"})");
    const auto c = zc::ZirenConfig::load();
    EXPECT_EQ(c.lang, "qu");
    EXPECT_EQ(c.ai.llm, (zc::LlmSettings{"b", "m", "k", "", ""}));
    EXPECT_FALSE(c.module_enabled("fesk"));
    EXPECT_TRUE(c.module_enabled("ostik"));
    EXPECT_EQ(c.modules.size(), 6u);
    EXPECT_TRUE(taken_warnings().empty());

    // efectiva_hasta gives the tree formed by the layers below the named one. Below User only the
    // defaults remain. Below Context are the defaults, the user file and the credentials.
    EXPECT_TRUE(pj::equal_strict(zc::efectiva_hasta(zc::ConfigLayer::User),
                                 zc::ZirenConfig::defaults().to_json()));
    const pj::Value below_context = zc::efectiva_hasta(zc::ConfigLayer::Context);
    EXPECT_EQ(below_context["lang"], "en");
    EXPECT_EQ(below_context["ai"]["llm"]["api_key"], "k");
}

// The context array replaces the user's two-element list instead of being appended to it.
TEST_F(Capas, ArraysReplaceWholeAndATopLevelArrayReadsByPosition) {
    put("config.json", R"({"ai": {"ias": [{"nombre": "a"}, {"nombre": "b"}]}})");
    put("context.json", R"({"ai": {"ias": [{"nombre": "c"}]}})");
    auto c = zc::ZirenConfig::load();
    ASSERT_EQ(c.ai.ias.size(), 1u);
    EXPECT_EQ(c.ai.ias[0].nombre, "c");
    // A top-level array replaces the whole tree. Its first element is read as theme_variant, and
    // ias returns to empty.
    put("context.json", R"(["nusk"])");
    c = zc::ZirenConfig::load();
    EXPECT_EQ(c.theme_variant, "nusk");
    EXPECT_TRUE(c.ai.ias.empty());
}

// A parse error skips the whole user file, so lang stays the default "es-PE", while credentials
// and context still apply. One warning carries the quoted path and the parser's error text.
TEST_F(Capas, BadUserFileIsSkippedWithItsWarning) {
    put("config.json", R"({"lang": "en",})");
    put("credenciales.json", R"({"ai": {"llm": {"api_key": "k"}}})");
    put("context.json", R"({"accent": "rojo"})");
    const auto c = zc::ZirenConfig::load();
    EXPECT_EQ(c.lang, "es-PE");
    EXPECT_EQ(c.accent, "rojo");
    EXPECT_EQ(c.ai.llm.api_key, "k");
    const auto w = taken_warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].target, "ziren_config");
    EXPECT_EQ(w[0].message, "ziren-config: parse failed");
    ASSERT_EQ(w[0].fields.size(), 2u);
    EXPECT_EQ(w[0].fields[0], (std::pair<std::string, std::string>{
                                  "path", "\"" + (dir / "config.json").string() + "\""}));
    EXPECT_EQ(w[0].fields[1],
              (std::pair<std::string, std::string>{"error", "trailing comma at line 1 column 15"}));
}

TEST_F(Capas, UnreadableFileIsSkippedWithReadWarning) {
    // A directory in the file's place makes the read fail. That gives a read warning, not a parse
    // warning, and the other layers still load.
    fs::create_directories(dir / "config.json");  // a directory where the file should be
    put("context.json", R"({"accent": "rojo"})");
    EXPECT_EQ(zc::ZirenConfig::load().accent, "rojo");
    const auto w = taken_warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].message, "ziren-config: read failed");
    EXPECT_EQ(w[0].fields[1].first, "error");
}

// A null lang makes the merged tree unreadable as a configuration. The result is the plain
// defaults, dropping even valid values from both files, and no warning is raised.
TEST_F(Capas, TreeThatDoesNotReadGivesTheDefaults) {
    put("config.json", R"({"lang": null, "accent": "rojo"})");
    put("context.json", R"({"theme_variant": "dark"})");
    EXPECT_EQ(zc::ZirenConfig::load(), zc::ZirenConfig::defaults());
    EXPECT_TRUE(taken_warnings().empty());
}

// load_layer parses one file with no merging. Fields it lacks take their defaults, as accent does
// here. A duplicate key rejects the file with one warning, and System gives nullopt without any
// warning.
TEST_F(Capas, LoadLayerReadsOneFileStrictly) {
    put("config.json", R"({"lang": "en"})");
    put("context.json", R"({"lang": "qu", "lang": "ay"})");
    auto user = zc::ZirenConfig::load_layer(zc::ConfigLayer::User);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->lang, "en");
    EXPECT_EQ(user->accent, "tolmer");
    EXPECT_EQ(zc::ZirenConfig::load_layer(zc::ConfigLayer::Context), std::nullopt);
    EXPECT_EQ(zc::ZirenConfig::load_layer(zc::ConfigLayer::System), std::nullopt);
    const auto w = taken_warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].fields[1].second, "duplicate field `lang` at line 1 column 21");
}

// A module with no entry counts as enabled. Toggling it stores false, and toggling an existing
// entry flips it.
TEST(Consultas, ModulesThemesAndTrimmedWords) {
    zc::ZirenConfig c;
    EXPECT_TRUE(c.module_enabled("nuevo"));
    c.toggle_module("nuevo");
    EXPECT_FALSE(c.module_enabled("nuevo"));
    c.toggle_module("fesk");
    EXPECT_FALSE(c.modules.at("fesk"));
    c.toggle_module("fesk");
    EXPECT_TRUE(c.modules.at("fesk"));

    // Matching ignores case but not surrounding spaces or empty input.
    EXPECT_EQ(zc::canonical_theme_name("AURORA"), "Aurora");
    EXPECT_EQ(zc::canonical_theme_name("Sunset"), "Sunset");
    EXPECT_EQ(zc::canonical_theme_name(" dark"), std::nullopt);
    EXPECT_EQ(zc::canonical_theme_name(""), std::nullopt);

    struct Case {
        const char* text;
        bool natural;
    };
    // Surrounding whitespace is trimmed, including the non-ASCII padding in the second case. The
    // word itself must match exactly and case-sensitively, so the last case, with an extra byte
    // after the word, fails.
    const Case cases[] = {{" natural\t", true}, {"\xc2\xa0natural\xe3\x80\x80", true},
                          {"Natural", false},   {"natural.", false},
                          {"", false},          {"natural\xc2", false}};
    for (const auto& k : cases) {
        zc::EntradaConfig e{k.text, k.text};
        EXPECT_EQ(e.raton_natural(), k.natural) << k.text;
        EXPECT_EQ(e.touchpad_natural(), k.natural) << k.text;
    }

    // A blank llamado falls back to "fesk", and any other value is trimmed.
    zc::VozSettings v;
    v.llamado = "  \n";
    EXPECT_EQ(v.effective_llamado(), "fesk");
    v.llamado = " hola ";
    EXPECT_EQ(v.effective_llamado(), "hola");
    // is_set looks only at the first field after trimming.
    EXPECT_FALSE((zc::LlmSettings{" ", "", "", "", ""}.is_set()));
    EXPECT_TRUE((zc::LlmSettings{" x ", "", "", "", ""}.is_set()));
}

TEST(Sparse, DiffAndSecretsSplit) {
    const pj::Value lower = *pj::parse(R"({"a": 92, "b": {"c": 1, "d": [1]}, "e": {"f": 1}})");
    const pj::Value current =
        *pj::parse(R"({"a": 92.0, "b": {"c": 1, "d": [1, 2]}, "e": {}, "g": {}})");
    // Only values that differ from the lower tree are kept. 92 and 92.0 count as different. "e":
    // {} yields an empty diff and is dropped, but "g": {} is new and stays.
    EXPECT_EQ(zc::diff_sparse(lower, current).dump(), R"({"a":92.0,"b":{"d":[1,2]},"g":{}})");
    EXPECT_EQ(zc::diff_sparse(lower, lower).dump(), "{}");

    pj::Value tree = *pj::parse(
        R"({"ai": {"llm": {"api_key": "k", "model": "m"}, "ias": [{"api_key": "n"}]},
            "token": 5, "x": {"secret": {"a": 1}}, "vacio": {}})");
    // Keys such as api_key, token and secret move into a tree of the same shape, and objects left
    // empty are removed, "vacio" among them. Keys inside arrays stay where they are. A scalar
    // gives "{}" and is left unchanged.
    const pj::Value secrets = zc::extraer_secretos(tree);
    EXPECT_EQ(secrets.dump(), R"({"ai":{"llm":{"api_key":"k"}},"token":5,"x":{"secret":{"a":1}}})");
    EXPECT_EQ(tree.dump(), R"({"ai":{"ias":[{"api_key":"n"}],"llm":{"model":"m"}}})");
    pj::Value scalar = 3;
    EXPECT_EQ(zc::extraer_secretos(scalar).dump(), "{}");
    EXPECT_EQ(scalar, 3);
}

// Saving the defaults writes an empty object, deletes a stale credentials file and leaves no
// temporary file behind.
TEST_F(Capas, SavingTheDefaultsWritesAnEmptyObjectAndRemovesCredentials) {
    put("credenciales.json", R"({"token": "viejo"})");
    auto saved = zc::ZirenConfig::defaults().save();
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(*saved, dir / "config.json");
    EXPECT_EQ(get("config.json"), "{}");
    EXPECT_FALSE(fs::exists(dir / "credenciales.json"));
    EXPECT_FALSE(fs::exists(dir / "config.json.tmp"));
}

// The key goes only into credenciales.json, which is pretty-printed with two-space indents and has
// mode 0600. config.json holds only the non-secret differences.
TEST_F(Capas, SecretsLandOnlyInTheCredentialsFile) {
    zc::ZirenConfig c;
    c.ai.llm.api_key = "sk-1";
    ASSERT_TRUE(c.save());
    EXPECT_EQ(get("config.json"), "{}");
    EXPECT_EQ(get("credenciales.json"),
              "{\n  \"ai\": {\n    \"llm\": {\n      \"api_key\": \"sk-1\"\n    }\n  }\n}");
    EXPECT_EQ(mode_of(dir / "credenciales.json"), 0600u);

    c.ai.llm.model = "m";
    c.lang = "en";
    ASSERT_TRUE(c.save());
    EXPECT_EQ(pj::parse(get("config.json"))->dump(), R"({"ai":{"llm":{"model":"m"}},"lang":"en"})");
    EXPECT_EQ(get("config.json").find("sk-1"), std::string::npos);
    EXPECT_EQ(pj::parse(get("credenciales.json"))->dump(), R"({"ai":{"llm":{"api_key":"sk-1"}}})");
    EXPECT_EQ(zc::ZirenConfig::load(), c);
}

// A key inside the ias list stays in config.json. Because that file then holds a secret, it gets
// mode 0600 and no credentials file is written.
TEST_F(Capas, NamedModelKeysStayInTheLayerFileKeptPrivate) {
    zc::ZirenConfig c;
    c.ai.ias.push_back(zc::NamedLlm{"x", zc::LlmSettings{"b", "", "sk-2", "", ""}});
    ASSERT_TRUE(c.save());
    EXPECT_NE(get("config.json").find("sk-2"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "credenciales.json"));
    EXPECT_EQ(mode_of(dir / "config.json"), 0600u);
    EXPECT_EQ(zc::ZirenConfig::load(), c);
}

TEST_F(Capas, LayerFilesTakeTheUmaskAndSecretsStayPrivate) {
    struct Caso {
        mode_t umask;
        mode_t config;  // config.json without secrets
    };
    // A config.json without secrets gets 0666 masked by the umask: umask 027 gives 0640. The
    // credentials file is always 0600.
    const Caso casos[] = {{022, 0644}, {077, 0600}, {002, 0664}, {027, 0640}, {0, 0666}};
    const mode_t antes = ::umask(022);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.umask);
        fs::remove_all(dir);
        ::umask(c.umask);
        zc::ZirenConfig r;
        r.lang = "en";
        r.ai.llm.api_key = "sk-9";
        ASSERT_TRUE(r.save());
        ASSERT_TRUE(r.save_to(zc::ConfigLayer::Context));
        EXPECT_EQ(mode_of(dir / "config.json"), c.config);
        EXPECT_EQ(mode_of(dir / "credenciales.json"), 0600u);
        // The context file holds the key itself, so it is private too.
        r.ai.llm.api_key = "sk-10";
        ASSERT_TRUE(r.save_to(zc::ConfigLayer::Context));
        EXPECT_EQ(mode_of(dir / "context.json"), 0600u);
        // A key inside the list of models stays in config.json, which is then private.
        r.ai.ias.push_back(zc::NamedLlm{"x", zc::LlmSettings{"b", "", "sk-3", "", ""}});
        ASSERT_TRUE(r.save());
        EXPECT_EQ(mode_of(dir / "config.json"), 0600u);
    }
    ::umask(antes);
}

// Edge values, such as zero opacity and the u32 and u64 maxima, must survive the save and load
// unchanged.
TEST_F(Capas, RoundTripKeepsEveryValue) {
    zc::ZirenConfig c;
    c.theme_variant = "dark";
    c.timefmt_24h = false;
    c.modules = {{"fesk", false}, {"nuevo", true}};
    c.fesk_opacidad = 0;
    c.wallpaper_interval_hours = 4294967295u;
    c.ai.principal_nombre = "P";
    c.ai.llm = {"b", "m", "k", "e", "a"};
    c.ai.ias.push_back(zc::NamedLlm{"q", zc::LlmSettings{"b2", "", "", "", ""}});
    c.ai.por_rol = {{"r", "q"}};
    c.ai.voz.wake = true;
    c.cuota.historias = 18446744073709551615ull;
    c.entrada.rueda_raton = "natural";
    c.vestrel.titila_idle = false;
    c.agente.root = false;
    c.agente.escritorios = {3, 1};
    c.agente.autoridades = {"a"};
    ASSERT_TRUE(c.save());
    // The default modules come back under the saved ones: a map only adds entries.
    zc::ZirenConfig expected = c;
    // A saved map cannot remove default entries, so the expected map is the saved one plus the
    // defaults it lacks.
    for (const auto& [k, v] : zc::default_modules()) expected.modules.try_emplace(k, v);
    EXPECT_EQ(zc::ZirenConfig::load(), expected);
}

// The context save diffs against the defaults, the user file and the credentials. Unchanged values
// give "{}". A changed key lands in context.json itself with mode 0600, and the credentials file
// is left as it was.
TEST_F(Capas, ContextSavesAgainstTheLowerLayers) {
    put("config.json", R"({"lang": "en"})");
    put("credenciales.json", R"({"ai": {"llm": {"api_key": "k"}}})");
    zc::ZirenConfig c = zc::ZirenConfig::load();
    auto saved = c.save_to(zc::ConfigLayer::Context);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, dir / "context.json");
    EXPECT_EQ(get("context.json"), "{}");
    c.ai.llm.api_key = "k2";
    ASSERT_TRUE(c.save_to(zc::ConfigLayer::Context));
    EXPECT_EQ(pj::parse(get("context.json"))->dump(), R"({"ai":{"llm":{"api_key":"k2"}}})");
    EXPECT_EQ(mode_of(dir / "context.json"), 0600u);
    EXPECT_EQ(pj::parse(get("credenciales.json"))->dump(), R"({"ai":{"llm":{"api_key":"k"}}})");

    auto system = c.save_to(zc::ConfigLayer::System);
    ASSERT_FALSE(system);
    EXPECT_EQ(system.error().kind, zc::ConfigError::Kind::NoConfigDir);
}

// The user save diffs against the defaults only, so the accent loaded from context gets written
// into config.json.
TEST_F(Capas, UserSaveComparesWithTheDefaultsAlone) {
    put("context.json", R"({"accent": "rojo"})");
    ASSERT_TRUE(zc::ZirenConfig::load().save());
    EXPECT_EQ(pj::parse(get("config.json"))->dump(), R"({"accent":"rojo"})");
}

// An emptied map produces no difference from the defaults, so nothing is written and the default
// modules come back on load.
TEST_F(Capas, EmptiedMapIsLeftOutAndComesBack) {
    zc::ZirenConfig c;
    c.modules.clear();
    ASSERT_TRUE(c.save());
    EXPECT_EQ(get("config.json"), "{}");
    EXPECT_EQ(zc::ZirenConfig::load().modules, zc::default_modules());
}

// Serialization fails with a Json error before any file is touched, so the existing user file
// keeps its text.
TEST_F(Capas, FailedSaveLeavesTheLayerFileAlone) {
    put("config.json", R"({"lang": "en"})");
    zc::ZirenConfig c;
    c.ai.llm.model = "\xff";  // cannot be written as JSON text
    auto saved = c.save();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, zc::ConfigError::Kind::Json);
    EXPECT_EQ(get("config.json"), R"({"lang": "en"})");

    // A directory in the layer file's place: the rename fails and the directory stays.
    fs::remove(dir / "config.json");
    // The temporary file is written, but renaming it onto a directory fails. That gives an Io
    // error, and both the directory and the temporary file are left in place.
    fs::create_directories(dir / "config.json" / "dentro");
    auto blocked = zc::ZirenConfig::defaults().save();
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, zc::ConfigError::Kind::Io);
    EXPECT_EQ(blocked.error().display().rfind("io: ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(dir / "config.json" / "dentro"));
    EXPECT_EQ(get("config.json.tmp"), "{}");
}
