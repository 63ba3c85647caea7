// The named language-model list: unique names, swapping the principal, keeping the role and
// application maps in step with renames and deletions.
#include <algorithm>

#include "interno.hpp"
#include "ziren_config/config.hpp"

namespace ziren_config {

namespace {

std::vector<NamedLlm>::iterator find_named(std::vector<NamedLlm>& ias, std::string_view nombre) {
    return std::find_if(ias.begin(), ias.end(),
                        [&](const NamedLlm& n) { return n.nombre == nombre; });
}

NamedLlm* first_named(std::vector<NamedLlm>& ias, std::string_view nombre) {
    const auto it = find_named(ias, nombre);
    return it == ias.end() ? nullptr : &*it;
}

const NamedLlm* first_named(const std::vector<NamedLlm>& ias, std::string_view nombre) {
    return first_named(const_cast<std::vector<NamedLlm>&>(ias), nombre);
}

}  // namespace

std::string AiConfig::principal_label() const {
    const auto t = detail::trim_ws(principal_nombre);
    return t.empty() ? std::string("principal") : std::string(t);
}

std::vector<std::string> AiConfig::nombres() const {
    std::vector<std::string> out{principal_label()};
    for (const auto& n : ias) out.push_back(n.nombre);
    return out;
}

const LlmSettings* AiConfig::por_nombre(std::string_view nombre) const {
    if (nombre == principal_label()) return &llm;
    const NamedLlm* n = first_named(ias, nombre);
    return n ? &n->settings : nullptr;
}

std::string AiConfig::nombre_ia_unico(std::string_view base) const {
    std::string b(detail::trim_ws(base));
    if (b.empty()) b = "IA";
    const std::string principal = principal_label();
    auto taken = [&](const std::string& name) {
        return name == principal || first_named(ias, name) != nullptr;
    };
    if (!taken(b)) return b;
    for (unsigned long n = 2;; ++n) {
        std::string candidate = b + " " + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
}

std::string AiConfig::agregar_ia() {
    std::string nombre = nombre_ia_unico("IA");
    ias.push_back(NamedLlm{nombre, LlmSettings{}});
    return nombre;
}

std::optional<std::string> AiConfig::duplicar_ia(std::string_view nombre_dado) {
    const std::string nombre(nombre_dado);
    const LlmSettings* found = por_nombre(nombre);
    if (!found) return std::nullopt;
    LlmSettings copy = *found;  // the append below may move the original
    std::string copia = nombre_ia_unico(nombre + " copia");
    ias.push_back(NamedLlm{copia, std::move(copy)});
    return copia;
}

// The names these take may point into the record they change (a name from `nombres` or an
// entry's own `nombre`): each works on its own copy.

bool AiConfig::eliminar_ia(std::string_view nombre_dado) {
    const std::string nombre(nombre_dado);
    if (nombre == principal_label()) return false;
    const auto it = find_named(ias, nombre);
    if (it == ias.end()) return false;
    ias.erase(it);
    for (auto* map : {&por_rol, &por_app}) {
        std::erase_if(*map, [&](const auto& entry) { return entry.second == nombre; });
    }
    return true;
}

bool AiConfig::renombrar_ia(std::string_view viejo_dado, std::string_view nuevo) {
    const std::string viejo(viejo_dado);
    const std::string nuevo_t(detail::trim_ws(nuevo));
    if (nuevo_t.empty()) return false;
    const std::string principal = principal_label();
    if (nuevo_t != viejo && (nuevo_t == principal || first_named(ias, nuevo_t) != nullptr)) {
        return false;
    }
    if (viejo == principal) {
        principal_nombre = nuevo_t;
    } else {
        NamedLlm* n = first_named(ias, viejo);
        if (!n) return false;
        n->nombre = nuevo_t;
    }
    for (auto* map : {&por_rol, &por_app}) {
        for (auto& [key, value] : *map) {
            if (value == viejo) value = nuevo_t;
        }
    }
    return true;
}

bool AiConfig::set_ia_campo(std::string_view nombre, std::string_view campo,
                            std::string_view valor_dado) {
    const std::string valor(valor_dado);
    LlmSettings* target = nullptr;
    if (nombre == principal_label()) {
        target = &llm;
    } else if (NamedLlm* n = first_named(ias, nombre)) {
        target = &n->settings;
    }
    if (!target) return false;
    std::string* field = campo == "backend"    ? &target->backend
                         : campo == "model"    ? &target->model
                         : campo == "api_key"  ? &target->api_key
                         : campo == "endpoint" ? &target->endpoint
                                               : nullptr;
    if (!field) return false;
    *field = valor;
    return true;
}

bool AiConfig::hacer_principal(std::string_view nombre_dado) {
    const std::string nombre(nombre_dado);
    if (nombre == principal_label()) return false;
    const auto it = find_named(ias, nombre);
    if (it == ias.end()) return false;
    const auto pos = it - ias.begin();
    NamedLlm taken = std::move(*it);
    ias.erase(it);
    NamedLlm old{principal_label(), std::move(llm)};
    llm = std::move(taken.settings);
    principal_nombre = std::move(taken.nombre);
    ias.insert(ias.begin() + pos, std::move(old));
    return true;
}

const LlmSettings& AiConfig::resolve(std::optional<std::string_view> rol,
                                     std::optional<std::string_view> app) const {
    const std::string* nombre = nullptr;
    if (app) {
        if (const auto it = por_app.find(std::string(*app)); it != por_app.end()) {
            nombre = &it->second;
        }
    }
    if (!nombre && rol) {
        if (const auto it = por_rol.find(std::string(*rol)); it != por_rol.end()) {
            nombre = &it->second;
        }
    }
    if (!nombre || *nombre == principal_label() || detail::trim_ws(*nombre).empty()) return llm;
    const NamedLlm* n = first_named(ias, *nombre);
    return n ? n->settings : llm;
}

}  // namespace ziren_config
