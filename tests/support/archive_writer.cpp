/*
 * Builds test archives in memory. Zip, 7z and pax tar go through libarchive's writer, and tar can
 * add a gzip, bzip2 or xz filter. LhaBytes assembles stored LHA members by hand with the local
 * PutLe and Crc16 helpers. WriteBytes puts any of these byte vectors in a file and can then set
 * its times, and WriteArchive joins the two steps. Every libarchive status passes through Check,
 * so a failure surfaces as std::runtime_error rather than a return code.
 */
#include "support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace trovane {
namespace {

// Only statuses below ARCHIVE_WARN (failed or fatal) throw, so warnings are let through. The
// library's own error text is used when it has one.
void Check(struct archive* a, int status) {
  if (status < ARCHIVE_WARN) {
    const char* text = archive_error_string(a);
    throw std::runtime_error(text != nullptr ? text : "archive writer failed");
  }
}

// Bitwise CRC-16 over the member's data, starting from zero and shifting right one bit at a time.
// LhaBytes stores the result in the header.
std::uint16_t Crc16(const std::vector<std::uint8_t>& bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// Appends the low `bytes` bytes of value, least significant first. For example, 0x01020304 with 2
// gives 04 03.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> ArchiveBytes(ArchiveKind kind, const std::vector<ArchiveFile>& files,
                                       const std::string& passphrase) {
  // The deleter frees the writer on every path out, including when Check throws partway through.
  const std::unique_ptr<struct archive, int (*)(struct archive*)> writer(archive_write_new(),
                                                                         archive_write_free);
  struct archive* a = writer.get();
  switch (kind) {
    case ArchiveKind::kZip:
      Check(a, archive_write_set_format_zip(a));
      // Only zip uses the passphrase; every other kind ignores it.
      if (!passphrase.empty()) {
        Check(a, archive_write_set_options(a, "zip:encryption=zipcrypt"));
        Check(a, archive_write_set_passphrase(a, passphrase.c_str()));
      }
      break;
    case ArchiveKind::kSevenZip:
      Check(a, archive_write_set_format_7zip(a));
      break;
    case ArchiveKind::kTar:
      Check(a, archive_write_set_format_pax_restricted(a));
      break;
    case ArchiveKind::kTarGz:
      Check(a, archive_write_set_format_pax_restricted(a));
      Check(a, archive_write_add_filter_gzip(a));
      break;
    case ArchiveKind::kTarBz2:
      Check(a, archive_write_set_format_pax_restricted(a));
      Check(a, archive_write_add_filter_bzip2(a));
      break;
    case ArchiveKind::kTarXz:
      Check(a, archive_write_set_format_pax_restricted(a));
      Check(a, archive_write_add_filter_xz(a));
      break;
  }
  // The whole archive must fit in this 64 MiB buffer. `used` receives how many bytes were really
  // written, and the vector is cut to that after close.
  std::vector<std::uint8_t> out(std::size_t{64} << 20);
  std::size_t used = 0;
  Check(a, archive_write_open_memory(a, out.data(), out.size(), &used));
  for (const ArchiveFile& file : files) {
    const std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(
        archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), file.path.c_str());
    // Directory entries carry no bytes, so their size is 0 and no data is written for them.
    archive_entry_set_filetype(entry.get(), file.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry.get(), file.directory ? 0755 : 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(file.bytes.size()));
    archive_entry_set_mtime(entry.get(), file.modified, 0);
    Check(a, archive_write_header(a, entry.get()));
    // Empty members skip the write. A short write is turned into a fatal status so Check throws
    // with libarchive's message.
    if (!file.bytes.empty() && archive_write_data(a, file.bytes.data(), file.bytes.size()) !=
                                   static_cast<la_ssize_t>(file.bytes.size())) {
      Check(a, ARCHIVE_FATAL);
    }
  }
  // Close flushes the format trailer and any filter output into the buffer, so `used` is only
  // final after this.
  Check(a, archive_write_close(a));
  out.resize(used);
  return out;
}

void WriteArchive(const std::string& path, ArchiveKind kind, const std::vector<ArchiveFile>& files,
                  const std::string& passphrase) {
  WriteBytes(path, ArchiveBytes(kind, files, passphrase));
}

std::vector<std::uint8_t> LhaBytes(const std::vector<ArchiveFile>& files) {
  std::vector<std::uint8_t> out;
  for (const ArchiveFile& file : files) {
    // Level 0: size, checksum, method, packed and original size, MS-DOS time, attribute,
    // level, name length and name, CRC-16 of the data.
    std::vector<std::uint8_t> header;
    // The size byte and the checksum byte go in front of this header later, and neither counts
    // itself. The size byte gives the length from the method name to the end of the CRC.
    header.insert(header.end(), {'-', 'l', 'h', '0', '-'});
    PutLe(header, static_cast<std::uint32_t>(file.bytes.size()), 4);
    PutLe(header, static_cast<std::uint32_t>(file.bytes.size()), 4);
    std::tm tm{};
    gmtime_r(&file.modified, &tm);
    // Packs the UTC time in DOS form: seconds halved in bits 0–4, minutes in 5–10, hour in 11–15,
    // day in 16–20, month in 21–24 and years since 1980 from bit 25. A tm_sec of 59 is stored as
    // 29, so the time keeps two-second steps.
    const std::uint32_t dos_time = static_cast<std::uint32_t>(
        (tm.tm_sec / 2) | (tm.tm_min << 5) | (tm.tm_hour << 11) | (tm.tm_mday << 16) |
        ((tm.tm_mon + 1) << 21) | ((tm.tm_year - 80) << 25));
    PutLe(header, dos_time, 4);
    header.push_back(0x20);  // attribute: archive
    header.push_back(0);     // level 0
    header.push_back(static_cast<std::uint8_t>(file.path.size()));
    header.insert(header.end(), file.path.begin(), file.path.end());
    PutLe(header, Crc16(file.bytes), 2);
    // The checksum is the sum of the header bytes modulo 256.
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : header)
      sum = static_cast<std::uint8_t>(sum + byte);
    out.push_back(static_cast<std::uint8_t>(header.size()));
    out.push_back(sum);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), file.bytes.begin(), file.bytes.end());
  }
  // A header size of zero marks the end of the archive.
  out.push_back(0);
  return out;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes,
                std::time_t modified) {
  {
    // The inner scope closes the stream before utime runs, so a flush on close cannot overwrite
    // the times set below.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
  }
  // A modified of 0 leaves the file with the time of writing.
  if (modified != 0) {
    const utimbuf times{modified, modified};
    utime(path.c_str(), &times);
  }
}

}  // namespace trovane
