#include "velmora_core/rojo.hpp"

#include <cstdio>

#include "comun.hpp"
#include "platform_record/citar.hpp"

namespace velmora_core {

namespace {

std::string n(std::uint64_t v) {
    return std::to_string(v);
}

}  // namespace

RojoAsamblea RojoAsamblea::de(Tipo tipo) {
    RojoAsamblea r;
    r.tipo = tipo;
    return r;
}

RojoAsamblea RojoAsamblea::convocante_ajeno(const keloma_core::identity::IdentityId& convocante) {
    RojoAsamblea r = de(Tipo::ConvocanteAjeno);
    r.convocante = convocante;
    return r;
}

RojoAsamblea RojoAsamblea::sin_antelacion(std::uint64_t antelacion, std::uint64_t minima) {
    RojoAsamblea r = de(Tipo::SinAntelacion);
    r.antelacion = antelacion;
    r.minima = minima;
    return r;
}

RojoAsamblea RojoAsamblea::sin_quorum(std::uint64_t asistieron, std::uint64_t quorum) {
    RojoAsamblea r = de(Tipo::SinQuorum);
    r.asistieron = asistieron;
    r.quorum = quorum;
    return r;
}

RojoAsamblea RojoAsamblea::punto_fuera_de_orden(std::string clave) {
    RojoAsamblea r = de(Tipo::PuntoFueraDeOrden);
    r.clave = std::move(clave);
    return r;
}

RojoAsamblea RojoAsamblea::punto_no_decide(std::string clave) {
    RojoAsamblea r = de(Tipo::PuntoNoDecide);
    r.clave = std::move(clave);
    return r;
}

RojoAsamblea RojoAsamblea::acta_sin_umbral(std::uint64_t firmaron, std::uint64_t umbral) {
    RojoAsamblea r = de(Tipo::ActaSinUmbral);
    r.firmaron = firmaron;
    r.umbral = umbral;
    return r;
}

std::string texto(const RojoAsamblea& r) {
    using T = RojoAsamblea::Tipo;
    switch (r.tipo) {
        case T::ConvocanteAjeno:
            return detalle::mostrar_id(r.convocante) + " no es miembro del vastry";
        case T::ConstitucionAjena:
            return "se convoco bajo otra constitucion";
        case T::ConvocatoriaSinFirma:
            return "la convocatoria no esta firmada";
        case T::SinAntelacion:
            return "se convoco con " + n(r.antelacion) + " s de antelacion; la costumbre exige " +
                   n(r.minima) + " s";
        case T::ConvocatoriaInvalida:
            return "la convocatoria es incoherente";
        case T::SinQuorum:
            return "sin quorum: asistieron " + n(r.asistieron) + ", hacen falta " + n(r.quorum);
        case T::PuntoFueraDeOrden:
            return "«" + r.clave + "» no estaba en el orden del dia convocado";
        case T::PuntoNoDecide:
            return "«" + r.clave + "» se convoco sin decision";
        case T::PropuestaHuerfana:
            return "la propuesta no cuelga de ningun punto";
        case T::ActaSinUmbral:
            return "el acta la firmaron " + n(r.firmaron) + "; el umbral es " + n(r.umbral);
        case T::ActaAdulterada:
            return "el acta no dice lo que la asamblea decidio";
    }
    return "";
}

std::string diagnostico(const RojoAsamblea& r) {
    using T = RojoAsamblea::Tipo;
    switch (r.tipo) {
        case T::ConvocanteAjeno:
            return "ConvocanteAjeno(" + detalle::mostrar_id(r.convocante) + ")";
        case T::ConstitucionAjena:
            return "ConstitucionAjena";
        case T::ConvocatoriaSinFirma:
            return "ConvocatoriaSinFirma";
        case T::SinAntelacion:
            return "SinAntelacion { antelacion: " + n(r.antelacion) + ", minima: " + n(r.minima) +
                   " }";
        case T::ConvocatoriaInvalida:
            return "ConvocatoriaInvalida";
        case T::SinQuorum:
            return "SinQuorum { asistieron: " + n(r.asistieron) + ", quorum: " + n(r.quorum) + " }";
        case T::PuntoFueraDeOrden:
            return "PuntoFueraDeOrden(" + platform::record::citar(r.clave) + ")";
        case T::PuntoNoDecide:
            return "PuntoNoDecide(" + platform::record::citar(r.clave) + ")";
        case T::PropuestaHuerfana:
            return "PropuestaHuerfana";
        case T::ActaSinUmbral:
            return "ActaSinUmbral { firmaron: " + n(r.firmaron) + ", umbral: " + n(r.umbral) + " }";
        case T::ActaAdulterada:
            return "ActaAdulterada";
    }
    return "";
}

}  // namespace velmora_core
