/*
 * Builds the Turtle text of an LV2 bundle in two stages. LV2DescribeRegistered runs LV2Describe on
 * the registered classes, which creates live instances to collect ports and one preset per
 * program. LV2ManifestTTL, LV2PluginTTL and LV2PresetsTTL then render that description without
 * touching an instance. They share the same helpers for URIs, groups and the state key, so the
 * identifiers agree between the texts. The manifest refers to the other two as File plus ".ttl"
 * and "-presets.ttl", so they must be saved under those names.
 */
#include "formats/lv2/description.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "framework/error/format.h"
#include "instance/instance.h"

namespace norvel {

namespace {

// The three documents start with this whole table, so a helper can use these prefixes whichever
// document it writes into. A prefix used below has to be declared here.
constexpr const char* kPrefixes =
    "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n";

// A Turtle string literal.
std::string literal(std::string_view s) {
  // A raw quote would end the literal early, and a lone backslash would start an escape. Other
  // bytes pass unchanged, which keeps UTF-8 text intact.
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Nothing is escaped, so `s` must already be valid inside angle brackets. A bare file name works
// as a relative reference.
std::string iri(std::string_view s) { return "<" + std::string(s) + ">"; }

// "Mid/Side Adventure" -> "mid-side-adventure".
std::string slug(std::string_view name) {
  // A run of other characters becomes one hyphen: none is added while `out` is empty or already
  // ends in one, and the loop at the end drops a trailing one. "A+B" and "a b" both give "a-b", so
  // preset names must differ in more than case and punctuation to get distinct URIs.
  std::string out;
  for (char c : name) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (alnum) {
      out += c;
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes form a 24-bit word that is cut into four 6-bit digits. Missing bytes count as zero
  // and their digits become '='. The single byte 0x4D gives the word 0x4D0000, digits 19 and 16,
  // and so "TQ==".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t a = bytes[i];
    const std::uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const std::uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const std::uint32_t w = (a << 16) | (b << 8) | c;
    out += kDigits[(w >> 18) & 63];
    out += kDigits[(w >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(w >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[w & 63] : '=';
  }
  return out;
}

// The names are prefixed Turtle terms and go out unquoted. Null means the port has no unit, and
// portTTL then leaves the line out.
const char* unitOf(param::UnitKind kind) {
  switch (kind) {
    case param::UnitKind::Cents:
      return "units:cent";
    case param::UnitKind::Milliseconds:
      return "units:ms";
    case param::UnitKind::Hertz:
      return "units:hz";
    case param::UnitKind::Percent:
      return "units:pc";
    case param::UnitKind::None:
      break;
  }
  return nullptr;
}

// "https://kovproject.org/brevik-2009" -> "https://kovproject.org".
std::string originOf(const std::string& uri) {
  const std::size_t scheme = uri.find("://");
  // Starting three past the scheme's colon skips the slashes of "://". In the example above the
  // colon is at 5, the search starts at 8 and the path's slash is found at 22. A URI without a
  // scheme or a path comes back whole.
  const std::size_t path = scheme == std::string::npos ? std::string::npos : uri.find('/', scheme + 3);
  return path == std::string::npos ? uri : uri.substr(0, path);
}

// The first class's origin stands for the whole bundle, so the plug-in files all name the same
// project even if later classes have another origin.
std::string projectOf(const LV2Bundle& bundle) {
  const std::string origin = bundle.Classes.empty() ? std::string() : originOf(bundle.Classes.front().URI);
  return origin + "/" + slug(bundle.Product) + "#project";
}

// Bus 0 is "main" and later buses are numbered from 2, so an input port with Bus 1 gets
// "#bus2_in". A role other than AudioInput counts as output, so callers pass audio ports only.
std::string groupOf(const LV2ClassDescription& cls, const LV2Port& port) {
  const bool input = port.Role == LV2PortRole::AudioInput;
  const std::string bus = port.Bus == 0 ? "main" : "bus" + std::to_string(port.Bus + 1);
  return cls.URI + "#" + bus + (input ? "_in" : "_out");
}

std::string portTTL(const LV2ClassDescription& cls, const LV2Port& port) {
  std::string t = "    [\n";
  // Each statement ends in " ;", so lines can be added or left out freely; the one surplus
  // separator is cut off at the end.
  auto line = [&](const std::string& text) { t += "        " + text + " ;\n"; };
  switch (port.Role) {
    case LV2PortRole::AudioInput:
    case LV2PortRole::AudioOutput:
      line(port.Role == LV2PortRole::AudioInput ? "a lv2:AudioPort , lv2:InputPort"
                                                : "a lv2:AudioPort , lv2:OutputPort");
      break;
    case LV2PortRole::Control:
    case LV2PortRole::Enabled:
      line("a lv2:InputPort , lv2:ControlPort");
      break;
    case LV2PortRole::Latency:
      line("a lv2:OutputPort , lv2:ControlPort");
      break;
  }
  line("lv2:index " + std::to_string(port.Index));
  line("lv2:symbol " + literal(port.Symbol));
  line("lv2:name " + literal(port.Name));
  std::vector<std::string> properties;
  switch (port.Role) {
    case LV2PortRole::AudioInput:
    case LV2PortRole::AudioOutput:
      line("pg:group " + iri(groupOf(cls, port)));
      // Left and right are named for stereo buses only; ports of other widths carry just their
      // group.
      if (port.BusChannels == 2) line(port.Channel == 0 ? "lv2:designation pg:left" : "lv2:designation pg:right");
      break;
    case LV2PortRole::Enabled:
      line("lv2:designation lv2:enabled");
      // The enabled port is an ordinary control input with a designation added, so it also needs
      // the range and properties below.
      [[fallthrough]];
    case LV2PortRole::Control:
      line("lv2:default " + LV2Number(port.Default));
      line("lv2:minimum " + LV2Number(port.Minimum));
      line("lv2:maximum " + LV2Number(port.Maximum));
      if (const char* unit = unitOf(port.Kind)) line(std::string("units:unit ") + unit);
      if (port.Toggled) properties.push_back("lv2:toggled");
      if (port.Integer) properties.push_back("lv2:integer");
      if (!port.ScalePoints.empty()) properties.push_back("lv2:enumeration");
      if (port.Logarithmic) properties.push_back("pprop:logarithmic");
      if (!port.Automatic) properties.push_back("pprop:notAutomatic");
      break;
    case LV2PortRole::Latency:
      line("lv2:designation lv2:latency");
      line("lv2:minimum 0");
      line("units:unit units:frame");
      properties = {"lv2:reportsLatency", "lv2:integer"};
      break;
  }
  if (!properties.empty()) {
    std::string list;
    // The properties are objects of one predicate, so they are joined by commas into a single
    // statement.
    for (const std::string& p : properties) list += (list.empty() ? "" : " , ") + p;
    line("lv2:portProperty " + list);
  }
  if (!port.ScalePoints.empty()) {
    std::string points;
    for (const auto& [value, label] : port.ScalePoints) {
      points += (points.empty() ? "" : " ,\n            ");
      points += "[ rdfs:label " + literal(label) + " ; rdf:value " + LV2Number(value) + " ]";
    }
    line("lv2:scalePoint " + points);
  }
  // The last " ;" closes nothing.
  t.resize(t.size() - 3);
  return t + "\n    ]";
}

// Our own state property, declared where it is used.
std::string statePropertyTTL(const LV2ClassDescription& cls) {
  // The subject comes from LV2StateKey, the same key LV2PresetsTTL uses as predicate for the saved
  // bytes. It is a complete statement and must not be written inside another subject's block.
  return "\n" + iri(LV2StateKey(cls.URI)) +
         "\n    a rdf:Property ;\n    rdfs:label \"state\" ;\n"
         "    rdfs:comment \"The whole state of an instance, as bytes (an atom:Chunk).\" .\n";
}

// The class's editor as the UI adapter offers it (ui.h): an X11 UI inside ui:parent that runs on
// the idle interface, tells its size through ui:resize and its gestures through ui:touch, takes
// its scale from ui:scaleFactor, and hears of every control port's value.
std::string uiTTL(const LV2Bundle& bundle, const LV2ClassDescription& cls) {
  std::string t = "\n" + iri(LV2UIURI(cls.URI)) + "\n    a ui:X11UI ;\n";
  t += "    ui:binary " + iri(bundle.UIBinary) + " ;\n";
  t += "    lv2:requiredFeature ui:idleInterface , ui:parent ;\n";
  t += "    lv2:optionalFeature ui:resize , ui:touch , opts:options , urid:map ;\n";
  t += "    lv2:extensionData ui:idleInterface , ui:resize , opts:interface ;\n";
  t += "    opts:supportedOption ui:scaleFactor";
  for (const LV2Port& port : cls.Ports) {
    // Enabled and latency ports get no notification entry. Each entry brings its own leading " ;",
    // so the block closes correctly with no entries too.
    if (port.Role != LV2PortRole::Control) continue;
    t += " ;\n    ui:portNotification [\n        ui:plugin " + iri(cls.URI) + " ;\n        lv2:symbol " +
         literal(port.Symbol) + " ;\n        ui:notifyType ui:floatProtocol\n    ]";
  }
  return t + " .\n";
}

}  // namespace

std::string LV2Number(float v) {
  std::string text;
  // Takes the shortest text that reads back as the same float. Nine significant digits are enough
  // for a finite float, so the last round settles it.
  for (int precision = 6; precision <= 9; ++precision) {
    text = FormatGeneral(static_cast<double>(v), precision);
    if (static_cast<float>(std::strtod(text.c_str(), nullptr)) == v) break;
  }
  // Turtle reads bare digits as an integer. A text of "20" becomes "20.0", a decimal, while one
  // with a point or an exponent is already non-integer.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

Result<LV2ClassDescription> LV2Describe(const factoryClass& cls) {
  // Hands out an instance only once InitPrograms has succeeded, so the code below never works on
  // one whose programs failed to load.
  auto fresh = [&]() -> Result<std::unique_ptr<Instance>> {
    std::unique_ptr<Processor> processor = cls.plugin->CreateProcessor();
    if (!processor) return Error::New("class " + cls.name + " makes no processor");
    auto instance = std::make_unique<Instance>(std::move(processor));
    if (Error err = instance->InitPrograms()) return err;
    return instance;
  };
  Result<std::unique_ptr<Instance>> first = fresh();
  if (!first) return first.error();
  LV2ClassDescription d;
  d.Info = cls.plugin->GetInfo();
  d.URI = d.Info.URI();
  if (d.URI.empty()) return Error::New("class " + cls.name + " has no URI");
  // Without a slash, rfind returns npos and adding 1 wraps to 0, so the whole URI becomes the file
  // name.
  d.File = d.URI.substr(d.URI.rfind('/') + 1);
  d.Ports = LV2Ports(**first);

  // `first` supplies the ports and the program list, and lives until the function returns. A null
  // list means no presets, which is not an error.
  const factoryPrograms* programs = (*first)->programs();
  const std::size_t count = programs ? programs->List().Names.size() : 0;
  for (std::size_t p = 0; p < count; ++p) {
    // A new instance per program keeps values set by one program from leaking into the next
    // preset.
    Result<std::unique_ptr<Instance>> made = fresh();
    if (!made) return made.error();
    Instance& instance = **made;
    const std::uint32_t id = programs->ParameterID();
    // Selecting the program through its parameter makes the instance load it. This has to come
    // before the port values and the state are read.
    if (Error err = instance.SetNormalized(id, instance.ToNormalized(id, static_cast<double>(p)))) return err;
    LV2Preset preset;
    preset.Name = programs->List().Names[p];
    preset.URI = d.URI + "/preset/" + slug(preset.Name);
    for (const LV2Port& port : d.Ports) {
      // The enabled port is left out, so a preset's port values don't switch the plug-in on or
      // off. The ports come from `first` while the values come from this instance, so both must
      // register the same parameter IDs.
      if (port.Role != LV2PortRole::Control) continue;
      const param::Parameter* parameter = instance.registry()->Get(port.ParameterID);
      preset.Values.emplace_back(port.Symbol, LV2PortValue(*parameter, port.Role, parameter->GetNormalized()));
    }
    Result<std::vector<std::uint8_t>> state = instance.GetState();
    if (!state) return state.error();
    preset.State = std::move(*state);
    d.Presets.push_back(std::move(preset));
  }
  return d;
}

// One class that can't be described fails the whole bundle. Registration order is kept, and
// projectOf depends on which class comes first. An empty `uiBinary` means no editor, and the
// writers then omit the UI statements.
Result<LV2Bundle> LV2DescribeRegistered(std::string product, std::string binary, std::string uiBinary) {
  LV2Bundle bundle;
  bundle.Product = std::move(product);
  bundle.Vendor = GetFactoryInfo().Vendor;
  bundle.Binary = std::move(binary);
  bundle.UIBinary = std::move(uiBinary);
  const factoryClassList* classes = RegisteredClasses();
  if (classes == nullptr || classes->empty()) return Error::New("no registered classes");
  for (const factoryClass& cls : *classes) {
    Result<LV2ClassDescription> d = LV2Describe(cls);
    if (!d) return d.error();
    bundle.Classes.push_back(std::move(*d));
  }
  return bundle;
}

std::string LV2ManifestTTL(const LV2Bundle& bundle) {
  std::string t = kPrefixes;
  // The manifest holds only enough to identify plug-ins, editors and presets; rdfs:seeAlso leads
  // to the details.
  for (const LV2ClassDescription& cls : bundle.Classes) {
    t += "\n" + iri(cls.URI) + "\n    a lv2:Plugin ;\n    lv2:binary " + iri(bundle.Binary) + " ;\n    rdfs:seeAlso " +
         iri(cls.File + ".ttl") + " .\n";
    if (!bundle.UIBinary.empty()) {
      t += "\n" + iri(LV2UIURI(cls.URI)) + "\n    a ui:X11UI ;\n    ui:binary " + iri(bundle.UIBinary) +
           " ;\n    rdfs:seeAlso " + iri(cls.File + ".ttl") + " .\n";
    }
    for (const LV2Preset& preset : cls.Presets) {
      t += "\n" + iri(preset.URI) + "\n    a pset:Preset ;\n    lv2:appliesTo " + iri(cls.URI) + " ;\n    rdfs:label " +
           literal(preset.Name) + " ;\n    rdfs:seeAlso " + iri(cls.File + "-presets.ttl") + " .\n";
    }
  }
  return t;
}

std::string LV2PluginTTL(const LV2Bundle& bundle, const LV2ClassDescription& cls) {
  std::string t = kPrefixes;
  const std::string project = projectOf(bundle);
  t += "\n" + iri(project) + "\n    a doap:Project ;\n    doap:name " + literal(bundle.Product) +
       " ;\n    doap:maintainer [\n        foaf:name " + literal(bundle.Vendor) + "\n    ] .\n";

  // The port groups, one per audio bus.
  std::vector<std::string> groups;
  std::string mainIn, mainOut;
  for (const LV2Port& port : cls.Ports) {
    if (port.Role != LV2PortRole::AudioInput && port.Role != LV2PortRole::AudioOutput) continue;
    const std::string group = groupOf(cls, port);
    // Only the previous group is compared, so the ports of a bus must be adjacent. Two stereo
    // buses give four ports but two groups; interleaved ports would declare a group twice.
    if (!groups.empty() && groups.back() == group) continue;
    groups.push_back(group);
    const bool input = port.Role == LV2PortRole::AudioInput;
    // The conditional picks which string to assign. A class without a main input or output leaves
    // that one empty, and its statement is skipped below.
    if (port.MainBus && port.Bus == 0) (input ? mainIn : mainOut) = group;
    const char* kind = port.BusChannels == 2 ? "pg:StereoGroup" : port.BusChannels == 1 ? "pg:MonoGroup" : "pg:Group";
    // The group's symbol is what follows the first '#', such as "main_in", so the class URI itself
    // must not contain one.
    t += "\n" + iri(group) + "\n    a " + kind + (input ? " , pg:InputGroup" : " , pg:OutputGroup") +
         " ;\n    lv2:symbol " + literal(group.substr(group.find('#') + 1)) + " ;\n    rdfs:label " +
         literal(port.BusName) + " .\n";
  }

  // "1.4.2" has dots at 1 and 3, giving minor "4" and micro "2"; "2.7" gives "7" and "0". The
  // major number is not written. Both parts go out unquoted, so they must be plain digits.
  const auto dot = cls.Info.Version.find('.');
  const auto dot2 = dot == std::string::npos ? std::string::npos : cls.Info.Version.find('.', dot + 1);
  const std::string minor = dot == std::string::npos ? "0" : cls.Info.Version.substr(dot + 1, dot2 - dot - 1);
  const std::string micro = dot2 == std::string::npos ? "0" : cls.Info.Version.substr(dot2 + 1);

  std::string classes = "lv2:Plugin";
  for (plugin::Feature f : cls.Info.Features) {
    if (f == plugin::Feature::PitchShifter) classes += " , lv2:PitchPlugin";
  }
  // The project, groups and state property are subjects of their own, so they are finished before
  // the plug-in's block opens.
  t += statePropertyTTL(cls);
  t += "\n" + iri(cls.URI) + "\n    a " + classes + " ;\n";
  t += "    doap:name " + literal(cls.Info.Name) + " ;\n";
  if (!cls.Info.Description.empty()) t += "    rdfs:comment " + literal(cls.Info.Description) + " ;\n";
  t += "    lv2:project " + iri(project) + " ;\n";
  t += "    lv2:minorVersion " + minor + " ;\n    lv2:microVersion " + micro + " ;\n";
  t += "    lv2:binary " + iri(bundle.Binary) + " ;\n";
  t += "    lv2:requiredFeature urid:map ;\n";
  t += "    lv2:optionalFeature lv2:hardRTCapable , opts:options ;\n";
  t += "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n";
  t += "    lv2:extensionData state:interface ;\n";
  if (!mainIn.empty()) t += "    pg:mainInput " + iri(mainIn) + " ;\n";
  if (!mainOut.empty()) t += "    pg:mainOutput " + iri(mainOut) + " ;\n";
  if (!bundle.UIBinary.empty()) t += "    ui:ui " + iri(LV2UIURI(cls.URI)) + " ;\n";
  t += "    lv2:port\n";
  for (std::size_t i = 0; i < cls.Ports.size(); ++i) {
    // The last port's full stop also closes the plug-in's block, so lv2:port must stay its final
    // predicate and there must be at least one port. The UI block can only follow after that.
    t += portTTL(cls, cls.Ports[i]) + (i + 1 < cls.Ports.size() ? " ,\n" : " .\n");
  }
  if (!bundle.UIBinary.empty()) t += uiTTL(bundle, cls);
  return t;
}

std::string LV2PresetsTTL(const LV2ClassDescription& cls) {
  std::string t = kPrefixes + statePropertyTTL(cls);
  for (const LV2Preset& preset : cls.Presets) {
    t += "\n" + iri(preset.URI) + "\n    a pset:Preset ;\n    lv2:appliesTo " + iri(cls.URI) + " ;\n    rdfs:label " +
         literal(preset.Name) + " ;\n";
    // A predicate needs an object, so lv2:port is written only when there are values. The last
    // value ends in " ;" rather than a full stop because state:state continues the same preset.
    if (!preset.Values.empty()) t += "    lv2:port\n";
    for (std::size_t i = 0; i < preset.Values.size(); ++i) {
      t += "        [ lv2:symbol " + literal(preset.Values[i].first) + " ; pset:value " +
           LV2Number(preset.Values[i].second) + " ]" + (i + 1 < preset.Values.size() ? " ,\n" : " ;\n");
    }
    // The datatype follows the closing quote that literal() adds. Base64 digits contain nothing
    // that needs escaping, so the text passes through unchanged.
    t += "    state:state [\n        " + iri(LV2StateKey(cls.URI)) + " " + literal(base64(preset.State)) +
         "^^xsd:base64Binary\n    ] .\n";
  }
  return t;
}

}  // namespace norvel
