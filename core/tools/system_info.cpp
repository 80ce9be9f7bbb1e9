/*
 * Gathers facts about the machine and turns them into text lines for the dialog's tabs.
 * SystemInfoLines takes the facts from the provider it is given and formats one tab per call; only
 * the folder tab also uses Settings. TLinuxSystemInfo is the provider that asks the system itself,
 * and a query that fails leaves its fields at their zero, empty or default values instead of
 * raising an error. SplitSystemInfoLine separates label and value again when a line is painted.
 */
#include "core/tools/system_info.h"

#include <malloc.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <QStorageInfo>

#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"

extern char** environ;

namespace {

// Whole kilobytes, rounded down: 1536 bytes count as 1.
std::string Kb(uint64_t bytes) { return Format("%8.0n", {static_cast<double>(bytes / 1024)}); }

std::string Address(uintptr_t address) {
  char buffer[32];
  // Two hex digits per byte of a pointer: with 8-byte pointers 0x400000 becomes $0000000000400000.
  std::snprintf(buffer, sizeof buffer, "$%0*llX", static_cast<int>(sizeof(uintptr_t) * 2),
                static_cast<unsigned long long>(address));
  return buffer;
}

// A level without a name is shown as its number, including the 0 that means none was found.
std::string LevelName(int level) {
  switch (level) {
    case 3: return "80386";
    case 4: return "80486";
    case 5: return "Pentium";
    case 6: return "Pentium Pro";
    default: return std::to_string(level);
  }
}

std::string KindText(TDiskKind kind) {
  switch (kind) {
    case TDiskKind::Removable: return " Unidad de disco removible./";
    case TDiskKind::Fixed: return " Unidad de disco fija/";
    case TDiskKind::Network: return " Unidad de Red./";
    case TDiskKind::CdRom: return " Unidad de CD-ROM./";
    case TDiskKind::Ram: return " La unidad en un disco RAM./";
  }
  return "/";
}

void AddDiskLines(std::vector<std::string>& lines, const TDiskFacts& disk) {
  lines.push_back(disk.Root + KindText(disk.Kind));
  // Without an answer from the free-space query the drive gets its first line only.
  if (!disk.ClustersKnown) return;
  auto whole = [](uint64_t n) { return Format("%.0n", {static_cast<double>(n)}); };
  lines.push_back("    Sectores por cluster/" + whole(disk.SectorsPerCluster));
  lines.push_back("    Bytes por sectores/" + whole(disk.BytesPerSector) + " Bytes.");
  lines.push_back("    Clustes libres/" + whole(disk.FreeClusters));
  lines.push_back("    Total de clusters/" + whole(disk.TotalClusters));
  // The comparison keeps the unsigned subtraction from wrapping.
  const uint64_t used = disk.SizeBytes >= disk.FreeBytes ? disk.SizeBytes - disk.FreeBytes : 0;
  // The whole percentage, truncated; an empty drive size counts as 0 %.
  const uint64_t p = disk.SizeBytes == 0 ? 0 : used * 100 / disk.SizeBytes;
  auto mb = [](uint64_t bytes) { return Format("%.2n", {static_cast<double>(bytes) / 1048576.0}); };
  lines.push_back("    Espacio ocupado unidad/" + mb(used) + " MBytes    " + whole(p) + "%");
  // The free share is the rest to 100, so the two always add up: 2 of 3 bytes used gives 66 % and
  // 34 %.
  lines.push_back("    Total espacio disponible/" + mb(disk.FreeBytes) + " MBytes    " + whole(100 - p) + "%");
  lines.push_back("    Capacidad de la Unidad  /" + mb(disk.SizeBytes) + " MBytes.");
}

// Reads /proc/meminfo into bytes by field name; an unreadable file gives an empty map.
std::map<std::string, uint64_t> MemInfo() {
  std::map<std::string, uint64_t> values;
  std::ifstream in("/proc/meminfo");
  std::string name;
  uint64_t kb = 0;
  std::string unit;
  while (in >> name >> kb) {
    // Skips the unit and the line end, so "MemTotal: 2048 kB" is stored as MemTotal = 2097152.
    std::getline(in, unit);
    if (!name.empty() && name.back() == ':') name.pop_back();
    values[name] = kb * 1024;
  }
  return values;
}

}  // namespace

void SplitSystemInfoLine(const std::string& line, std::string& label, std::string& value) {
  // Only the first slash separates, so a path keeps its own: "Directorio Actual//home" gives the
  // value "/home".
  const auto slash = line.find('/');
  if (slash == std::string::npos) {
    label.clear();
    value = line;
  } else {
    label = line.substr(0, slash);
    value = line.substr(slash + 1);
  }
}

std::vector<std::string> SystemInfoLines(TSystemTab tab, TSystemInfoProvider& provider) {
  std::vector<std::string> lines;
  const TKelvoSettings& s = Settings();
  switch (tab) {
    case TSystemTab::Memoria: {
      const TMemoryFacts m = provider.Memory();
      lines.push_back(Format("Memoria en uso/%d%%", {m.LoadPercent}));
      lines.push_back("Memoria fisica total/" + Kb(m.TotalPhys) + " Kbytes.");
      lines.push_back("Memoria fisica disponible/" + Kb(m.AvailPhys) + " Kbytes.");
      lines.push_back("Total páginas de memoria/" + Kb(m.TotalPageFile) + " Kbytes");
      lines.push_back("Total páginas disponibles de memoria/" + Kb(m.AvailPageFile) + " Kytes.");
      lines.push_back("Total memoria virtual/" + Kb(m.TotalVirtual) + " Kytes.");
      lines.push_back("Total memoria virtual disponible/" + Kb(m.AvailVirtual) + " Kbytes.");
      lines.push_back("Total memoria utilizada por la Aplicación/" + Kb(m.HeapAllocated) + " Kbytes.");
      lines.push_back("Total memoria disponible/" + Kb(m.HeapFree) + " Kbytes.");
      break;
    }
    case TSystemTab::SistemaOperativo: {
      const TOsFacts os = provider.Os();
      lines.push_back(Format("Versión sistema operativo/%d.%d", {os.Major, os.Minor}));
      // Shows the low 16 bits: a build of 70000 appears as 4464.
      lines.push_back(Format("Revisión No./%d", {os.Build & 0xFFFF}));
      static const char* const kPlatforms[] = {"Windows 3.1x corriendo Win32s", "Windows 95", "Windows NT"};
      // The range check guards the array index; the default Platform of -1 adds no line.
      if (os.Platform >= 0 && os.Platform <= 2) lines.push_back(std::string("Plataforma/") + kPlatforms[os.Platform]);
      break;
    }
    case TSystemTab::Directorios: {
      // The two folders of the operating system have no counterpart here.
      lines.push_back("Directorio Actual/" + provider.CurrentFolder());
      lines.push_back("Directorio de datos/" + ResolvePath(s.DATABASEPATH + s.DATAPATH));
      lines.push_back("Directorio sistema de la aplicación/" + ResolvePath(s.DATABASEPATH + s.SYSTEMPATH));
      lines.push_back("Directorio de configuración de archivos/" + ResolvePath(s.DATABASEPATH + s.CONFIGPATH));
      lines.push_back("Directorio local de la aplicación/" + ResolvePath(s.LOCALPATH));
      lines.push_back("Directorio temporal de la aplicación/" + ResolvePath(s.TMPPATH));
      lines.push_back("Directorio contabilidad qz/" + ResolvePath(s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH));
      break;
    }
    case TSystemTab::Sistema: {
      const TProcessorFacts p = provider.Processor();
      lines.push_back("Arquitectura del procesador/" + p.Architecture);
      lines.push_back("Tamaño de página/" + Kb(p.PageSize) + " Kbytes.");
      lines.push_back("Dirección Mínima de la aplicación/" + Address(p.MinAddress));
      lines.push_back("Dirección Máxima de la aplicación/" + Address(p.MaxAddress));
      lines.push_back(Format("Cantidad de procesadores/%d", {p.Processors}));
      lines.push_back("Asignación Glanular/" + Kb(p.Granularity) + " KBytes");
      lines.push_back("Nivel del procesador/" + LevelName(p.Level));
      break;
    }
    case TSystemTab::Disco:
      for (const TDiskFacts& disk : provider.Disks()) AddDiskLines(lines, disk);
      break;
    case TSystemTab::Ambiente:
      for (std::string entry : provider.Environment()) {
        const auto equals = entry.find('=');
        // Only the first "=" turns into the separator: "OPTS=a=b" becomes "OPTS/a=b".
        if (equals != std::string::npos) entry[equals] = '/';
        lines.push_back(entry);
      }
      break;
  }
  return lines;
}

// ---- The machine's own facts ---------------------------------------------------

TMemoryFacts TLinuxSystemInfo::Memory() {
  TMemoryFacts m;
  // The map's operator[] gives 0 for a missing field, so absent ones read as zero.
  auto info = MemInfo();
  m.TotalPhys = info["MemTotal"];
  // MemFree serves when the kernel reports no MemAvailable.
  m.AvailPhys = info.count("MemAvailable") ? info["MemAvailable"] : info["MemFree"];
  // 16000 in total with 4000 available gives 75. The min keeps the subtraction from wrapping, and
  // a total of 0 leaves the percentage at 0.
  if (m.TotalPhys > 0) m.LoadPercent = static_cast<int>((m.TotalPhys - std::min(m.AvailPhys, m.TotalPhys)) * 100 / m.TotalPhys);
  m.TotalPageFile = info["SwapTotal"];
  m.AvailPageFile = info["SwapFree"];
  m.TotalVirtual = info["CommitLimit"];
  const uint64_t committed = info["Committed_AS"];
  // Committed memory can exceed the limit when the kernel overcommits; that counts as none
  // available.
  m.AvailVirtual = m.TotalVirtual > committed ? m.TotalVirtual - committed : 0;
  const struct mallinfo2 heap = mallinfo2();
  // Blocks that malloc serves through mmap are counted in hblkhd, not in uordblks, so both are
  // added.
  m.HeapAllocated = heap.uordblks + heap.hblkhd;
  m.HeapFree = heap.fordblks;
  return m;
}

TOsFacts TLinuxSystemInfo::Os() {
  TOsFacts os;
  struct utsname name {};
  // A release like "6.1.0-13" gives 6, 1 and 0; parsing stops at the first mismatch and the
  // remaining numbers keep 0.
  if (uname(&name) == 0) std::sscanf(name.release, "%d.%d.%d", &os.Major, &os.Minor, &os.Build);
  return os;  // no platform line
}

TProcessorFacts TLinuxSystemInfo::Processor() {
  TProcessorFacts p;
  struct utsname name {};
  if (uname(&name) == 0) p.Architecture = name.machine;
  const long page = sysconf(_SC_PAGESIZE);
  p.PageSize = page > 0 ? static_cast<uint64_t>(page) : 0;
  p.Granularity = p.PageSize;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  p.Processors = online > 0 ? static_cast<int>(online) : 0;
  std::ifstream cpu("/proc/cpuinfo");
  for (std::string line; std::getline(cpu, line);) {
    // The first processor's entry stands for all; where the line is absent Level stays 0.
    if (line.rfind("cpu family", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) p.Level = std::atoi(line.c_str() + colon + 1);
      break;
    }
  }
  // The lowest and highest addresses mapped into the process.
  std::ifstream maps("/proc/self/maps");
  // MinAddress starts at 0, which no mapping could undercut, so the first range has to be taken as
  // it is.
  bool first = true;
  for (std::string line; std::getline(maps, line);) {
    unsigned long long low = 0, high = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &low, &high) != 2) continue;
    if (first || low < p.MinAddress) p.MinAddress = static_cast<uintptr_t>(low);
    if (first || high > p.MaxAddress) p.MaxAddress = static_cast<uintptr_t>(high);
    first = false;
  }
  return p;
}

std::vector<TDiskFacts> TLinuxSystemInfo::Disks() {
  static const std::set<std::string> kNetwork = {"nfs", "nfs4", "cifs", "smb", "smbfs", "smb3", "fuse.sshfs", "sshfs"};
  static const std::set<std::string> kCdRom = {"iso9660", "udf"};
  static const std::set<std::string> kRam = {"tmpfs", "ramfs"};
  std::vector<TDiskFacts> disks;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid()) continue;
    TDiskFacts disk;
    disk.Root = volume.rootPath().toStdString();
    const std::string type = volume.fileSystemType().toStdString();
    // The file system type decides first; only other types are looked up as a block device.
    if (kNetwork.count(type)) {
      disk.Kind = TDiskKind::Network;
    } else if (kCdRom.count(type)) {
      disk.Kind = TDiskKind::CdRom;
    } else if (kRam.count(type)) {
      disk.Kind = TDiskKind::Ram;
    } else {
      disk.Kind = TDiskKind::Fixed;
      const std::string device = std::filesystem::path(volume.device().toStdString()).filename().string();
      // A partition has no folder directly under /sys/block, so the name is shortened until the
      // disk's is found: "nvme0n1p2", "nvme0n1p", "nvme0n1". Only digits and "p" are cut, so a
      // name like "root" stops after one failed try and stays Fixed.
      for (std::string block = device; !block.empty(); block.pop_back()) {
        std::ifstream removable("/sys/block/" + block + "/removable");
        int flag = 0;
        if (removable >> flag) {
          if (flag == 1) disk.Kind = TDiskKind::Removable;
          break;
        }
        if (!std::isdigit(static_cast<unsigned char>(block.back())) && block.back() != 'p') break;
      }
    }
    struct statvfs stats {};
    if (statvfs(disk.Root.c_str(), &stats) == 0 && stats.f_frsize > 0) {
      disk.ClustersKnown = true;
      disk.BytesPerSector = 512;
      // Sectors are counted as 512 bytes, so a 4096-byte fragment makes a cluster of 8; a fragment
      // below 512 counts as 1.
      disk.SectorsPerCluster = stats.f_frsize / 512 > 0 ? stats.f_frsize / 512 : 1;
      // f_bavail leaves out blocks reserved for root, which therefore appear as occupied space.
      disk.FreeClusters = stats.f_bavail;
      disk.TotalClusters = stats.f_blocks;
      disk.FreeBytes = static_cast<uint64_t>(stats.f_bavail) * stats.f_frsize;
      disk.SizeBytes = static_cast<uint64_t>(stats.f_blocks) * stats.f_frsize;
    }
    disks.push_back(std::move(disk));
  }
  return disks;
}

std::vector<std::string> TLinuxSystemInfo::Environment() {
  std::vector<std::string> entries;
  // environ ends with a null pointer and may itself be null, after clearenv for instance.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

std::string TLinuxSystemInfo::CurrentFolder() {
  std::error_code error;
  // The error_code overload does not throw, for instance when the folder was deleted; the result
  // is then empty.
  const auto folder = std::filesystem::current_path(error);
  return error ? std::string() : folder.string();
}
