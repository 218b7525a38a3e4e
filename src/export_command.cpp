#include "export_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "catalogue/catalogue.h"
#include "errors.h"
#include "reports/catalogue_export.h"

namespace trovane {
namespace {

// The reader of standard output went away: nothing more is wanted.
struct ReaderGone {};

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) throw ReaderGone{};
      ThrowOsError(ErrorKind::kFile, errno, "standard output");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int ExportToStandardOutput(const CommandLine& command, const CatalogueLocation& catalogue) {
  // A closed pipe is an answer (EPIPE), not a reason for the kernel to end the program.
  std::signal(SIGPIPE, SIG_IGN);
  const ExportFormat format = command.export_format == "json" ? ExportFormat::kJson
                                                              : ExportFormat::kCsv;
  try {
    struct stat file {};
    if (stat(catalogue.path.c_str(), &file) != 0) {
      ThrowOsError(ErrorKind::kCatalogue, errno, catalogue.path);
    }
    const std::unique_ptr<Table> table = OpenCatalogue(catalogue.path);
    ExportCatalogue(*table, format, command.export_index, WriteAll, [] {});
    return 0;
  } catch (const ReaderGone&) {
    return 0;
  } catch (const Error& error) {
    std::string text = "trovane: " + std::string(error.what());
    if (!error.path().empty()) text += ": " + error.path();
    std::fputs((text + "\n").c_str(), stderr);
    return 1;
  }
}

}  // namespace trovane
