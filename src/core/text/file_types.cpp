/*
 * Picks the disk list's icon for a file name: file_extension walks the GB18030 bytes for the last
 * dot-part, and file_type_icon looks it up, lower-cased, in dot-separated groups of extensions.
 */
#include "core/text/file_types.h"

#include "core/text/text_search.h"

namespace quarrow::util {

Text file_extension(const Text& name) {
  size_t dot = npos;
  for (size_t i = 0; i < name.size();) {
    unsigned char c = name[i];
    // A byte of 0x80 or above with a byte after it is skipped as one two-byte character, so a
    // trail byte equal to '.', '/' or '\\' is never read as one.
    if (c >= 0x80 && i + 1 < name.size()) { i += 2; continue; }
    if (c == '.') dot = i;
    else if (c == '\\' || c == '/' || c == ' ') dot = npos;
    ++i;
  }
  return dot == npos ? Text() : name.substr(dot);
}

int file_type_icon(const Text& name) {
  Text ext;
  // A final ".ke" is looked through: "a.zip.ke" gets the icon of ".zip", and a bare "a.ke" keeps
  // ".ke".
  if (name.size() >= 3 && name.compare(name.size() - 3, 3, ".ke") == 0) {
    ext = file_extension(name.substr(0, name.size() - 3));
    if (ext.empty()) ext = ".ke";
  } else {
    ext = file_extension(name);
  }
  if (ext.empty()) ext = ".*";
  ext = ascii_lower(ext);

  static const std::pair<const char*, int> groups[] = {
      {".zip.zipx.rar.7z.alz.egg.cab.bh.001.arj.lha.lzh.pma.arc.aes.zpaq.", 1},
      {".tar.gz.tgz.bz.bz2.tbz.tbz2.xz.txz.lzma.tlz.lz.z.", 1},
      {".exe.cmd.bat.", 2},
      {".bmp.jpg.png.tif.gif.pcx.tga.exif.fpx.svg.psd.cdr.pcd.dxf.ufo.eps.ai.raw.wmf.webp.web.jpeg.ico.", 3},
      {".avi.wmv.mpeg.mp4.mov.mkv.flv.f4v.m4v.rmvb.rm.3gp.dat.ts.mts.vob.", 4},
      {".mp3.cd.wave.aiff.mpeg.mpeg-4.midi.wma.vqf.ogg.amr.flac.aac.", 5},
      {".txt.", 6},
      {".ini.log.xml.", 7},
      {".doc.docx.", 8},
      {".ppt.pptx.", 9},
      {".xls.xlsx.", 12},
  };
  // With the closing dot, ".z" is looked for as ".z." and cannot be taken for the start of
  // ".zip.". Groups are tried in order, so ".mpeg", which is listed for both video and audio, gets
  // 4.
  Text key = ext + ".";
  for (auto [group, icon] : groups)
    if (find_marker(Text::from_bytes(group), key) != npos) return icon;
  if (ext == ".ec") return 22;
  if (ext == ".e") return 23;
  return 20;
}

}  // namespace quarrow::util
