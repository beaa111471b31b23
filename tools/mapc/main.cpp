// mapc: the map compiler.
//   mapc compile IN.json OUT.smap   writes the compiled form of a map document
//   mapc decode IN.smap             prints a compiled (or JSON) map as JSON
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "tools/mapc/smap_writer.hpp"

namespace {

using duskmoor::Result;
using duskmoor::Status;

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return duskmoor::fail("não foi possível abrir " + path.string());
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return duskmoor::fail("não foi possível ler " + path.string());
  return data;
}

// Written beside the target and renamed over it, so a failure never leaves a
// half-written map where the client would read it.
Status write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return duskmoor::fail("não foi possível criar " + temp.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return duskmoor::fail("não foi possível gravar " + temp.string());
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return duskmoor::fail("não foi possível substituir " + path.string());
  }
  return {};
}

Status compile(const std::string& in, const std::string& out) {
  auto text = read_file(in);
  if (!text) return text.error();
  auto document = duskmoor::protocol::load_map(*text);
  if (!document) return duskmoor::fail(in + ": " + document.message());
  auto compiled = duskmoor::mapc::compile_map(*document);
  if (!compiled) return duskmoor::fail(in + ": " + compiled.message());
  // Never ship a file that does not read back as the same document.
  auto back = duskmoor::protocol::decode_map(*compiled);
  if (!back || !(*back == *document)) return duskmoor::fail(in + ": o mapa compilado não reproduz o documento");
  return write_file(out, *compiled);
}

Status decode(const std::string& in) {
  auto bytes = read_file(in);
  if (!bytes) return bytes.error();
  auto document = duskmoor::protocol::load_map(*bytes);
  if (!document) return duskmoor::fail(in + ": " + document.message());
  std::string text = duskmoor::to_json_pretty(*document);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0) return duskmoor::fail("não foi possível escrever a saída");
  return {};
}

int usage() {
  std::cerr << "uso: mapc compile ENTRADA.json SAIDA.smap\n"
               "     mapc decode ENTRADA.smap\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  Status status;
  if (command == "compile" && argc == 4) status = compile(argv[2], argv[3]);
  else if (command == "decode" && argc == 3) status = decode(argv[2]);
  else return usage();
  if (!status) {
    std::cerr << "mapc: " << status.message() << '\n';
    return 1;
  }
  return 0;
}
