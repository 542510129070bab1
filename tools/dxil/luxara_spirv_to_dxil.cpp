// luxara-spirv-to-dxil: one compute program from SPIR-V to an unsigned DXIL container, through
// Mesa's spirv_to_dxil library. tools/dxil/build-compiler builds it inside Debian's mesa source
// tree, where the library and its header live.
//
//   luxara-spirv-to-dxil --shader-model 6.6 --validator 1.6 --push-constants 13,31
//                        [--entry main] -o <out.dxil> <in.spv>
//
// Mesa's own spirv2dxil fixes shader model 6.2, validator 1.4 and the push constants at b0 of
// space 0, where the game's constant-buffer table already sits; here the build chooses all three.
// Registers are otherwise taken as the SPIR-V names them: descriptor set = space, binding =
// register. The container's digest is left zero: the build writes it afterwards.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spirv_to_dxil.h"

namespace {

struct Options {
  unsigned shader_model_minor = 0;  // 6.x
  unsigned validator_minor = 0;     // 1.x
  unsigned push_constant_register = 0;
  unsigned push_constant_space = 0;
  bool push_constants_given = false;
  std::string entry = "main";
  std::string output;
  std::string input;
};

void PrintUsage() {
  std::fprintf(stderr,
               "usage: luxara-spirv-to-dxil --shader-model 6.N --validator 1.N "
               "--push-constants <register>,<space> [--entry <name>] -o <out.dxil> <in.spv>\n"
               "Compiles one compute program; the register and space say where the SPIR-V's\n"
               "push-constant block lands as a constant buffer (space 0 to 31).\n");
}

// "<major>.<minor>" with the given major; false on anything else.
bool ParseVersion(const char* text, unsigned major, unsigned* minor) {
  char* end = nullptr;
  errno = 0;
  const unsigned long got_major = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != '.' || got_major != major) {
    return false;
  }
  const char* minor_text = end + 1;
  const unsigned long got_minor = std::strtoul(minor_text, &end, 10);
  if (errno != 0 || end == minor_text || *end != '\0' || got_minor > 0xffff) {
    return false;
  }
  *minor = static_cast<unsigned>(got_minor);
  return true;
}

// "<register>,<space>"; NIR keeps a space in 5 bits, so Mesa can place nothing above 31.
bool ParseRegisterAndSpace(const char* text, unsigned* reg, unsigned* space) {
  char* end = nullptr;
  errno = 0;
  const unsigned long got_register = std::strtoul(text, &end, 10);
  if (errno != 0 || end == text || *end != ',') {
    return false;
  }
  const char* space_text = end + 1;
  const unsigned long got_space = std::strtoul(space_text, &end, 10);
  if (errno != 0 || end == space_text || *end != '\0' || got_space > 31 ||
      got_register > 0xffffffffUL) {
    return false;
  }
  *reg = static_cast<unsigned>(got_register);
  *space = static_cast<unsigned>(got_space);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* options) {
  bool shader_model_given = false;
  bool validator_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--shader-model" && has_value) {
      if (!ParseVersion(argv[++i], 6, &options->shader_model_minor)) {
        std::fprintf(stderr, "luxara-spirv-to-dxil: bad shader model %s\n", argv[i]);
        return false;
      }
      shader_model_given = true;
    } else if (arg == "--validator" && has_value) {
      if (!ParseVersion(argv[++i], 1, &options->validator_minor)) {
        std::fprintf(stderr, "luxara-spirv-to-dxil: bad validator version %s\n", argv[i]);
        return false;
      }
      validator_given = true;
    } else if (arg == "--push-constants" && has_value) {
      if (!ParseRegisterAndSpace(argv[++i], &options->push_constant_register,
                                 &options->push_constant_space)) {
        std::fprintf(stderr, "luxara-spirv-to-dxil: bad register,space %s\n", argv[i]);
        return false;
      }
      options->push_constants_given = true;
    } else if (arg == "--entry" && has_value) {
      options->entry = argv[++i];
    } else if (arg == "-o" && has_value) {
      options->output = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && options->input.empty()) {
      options->input = arg;
    } else {
      std::fprintf(stderr, "luxara-spirv-to-dxil: unexpected argument %s\n", arg.c_str());
      return false;
    }
  }
  // Every choice is explicit: a default here would silently decide what the game's device gets.
  if (!shader_model_given || !validator_given || !options->push_constants_given ||
      options->output.empty() || options->input.empty()) {
    return false;
  }
  // Mesa writes min(shader model, validator) as the program's shader model; a validator too old
  // for the asked model would quietly lower it.
  if (options->validator_minor < options->shader_model_minor) {
    std::fprintf(stderr, "luxara-spirv-to-dxil: validator 1.%u cannot take shader model 6.%u\n",
                 options->validator_minor, options->shader_model_minor);
    return false;
  }
  return true;
}

bool ReadWords(const std::string& path, std::vector<uint32_t>* words) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "luxara-spirv-to-dxil: cannot open %s\n", path.c_str());
    return false;
  }
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
  if (bytes.empty() || bytes.size() % sizeof(uint32_t) != 0) {
    std::fprintf(stderr, "luxara-spirv-to-dxil: %s is not a whole number of SPIR-V words\n",
                 path.c_str());
    return false;
  }
  words->resize(bytes.size() / sizeof(uint32_t));
  std::memcpy(words->data(), bytes.data(), bytes.size());
  return true;
}

bool WriteBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  file.close();
  if (!file) {
    std::fprintf(stderr, "luxara-spirv-to-dxil: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

void LogCompilerMessage(void*, const char* message) {
  std::fprintf(stderr, "spirv_to_dxil: %s", message);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    PrintUsage();
    return 2;
  }
  std::vector<uint32_t> words;
  if (!ReadWords(options.input, &words)) {
    return 1;
  }

  dxil_spirv_runtime_conf conf;
  std::memset(&conf, 0, sizeof(conf));
  conf.push_constant_cbv.base_shader_register = options.push_constant_register;
  conf.push_constant_cbv.register_space = options.push_constant_space;
  // Compute programs need runtime data only for the dispatch's group count, which the game's root
  // signature does not carry; such a program is refused below, so where it would sit is moot.
  conf.runtime_data_cbv.base_shader_register = 0;
  conf.runtime_data_cbv.register_space = options.push_constant_space;
  conf.zero_based_vertex_instance_id = true;

  const dxil_spirv_debug_options debug = {false};
  const dxil_spirv_logger logger = {nullptr, LogCompilerMessage};
  const auto shader_model =
      static_cast<dxil_shader_model>(SHADER_MODEL_6_0 + options.shader_model_minor);
  const auto validator =
      static_cast<dxil_validator_version>(DXIL_VALIDATOR_1_0 + options.validator_minor);
  dxil_spirv_object object;
  std::memset(&object, 0, sizeof(object));
  if (!spirv_to_dxil(words.data(), words.size(), nullptr, 0, DXIL_SPIRV_SHADER_COMPUTE,
                     options.entry.c_str(), shader_model, validator, &debug, &conf, &logger,
                     &object)) {
    std::fprintf(stderr, "luxara-spirv-to-dxil: %s does not compile to DXIL\n",
                 options.input.c_str());
    return 1;
  }
  int status = 0;
  if (object.metadata.requires_runtime_data) {
    std::fprintf(stderr,
                 "luxara-spirv-to-dxil: %s needs Mesa's runtime data (the dispatch's group "
                 "count), which the game's root signature does not provide\n",
                 options.input.c_str());
    status = 1;
  } else if (!WriteBytes(options.output, object.binary.buffer, object.binary.size)) {
    status = 1;
  }
  spirv_to_dxil_free(&object);
  return status;
}
