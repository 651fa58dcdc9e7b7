// Reads a 3MF package back with lib3mf, the reference reader of the format,
// into plain records the tests compare.
#pragma once

#include <Model/COM/NMR_DLLInterfaces.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kantholz::testing {

// One mesh object as lib3mf reports it after reading: the raw vertex and triangle lists plus the
// base material the object names for itself and the one each triangle ends up with.
struct Read3mfObject {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t vertices = 0;
  std::uint32_t triangles = 0;
  // The indices in each triangle point into vertexList of the same object, so both lists must be
  // read in full for a comparison to make sense.
  std::vector<NMR::MODELMESHTRIANGLE> triangleList;
  std::vector<NMR::MODELMESHVERTEX> vertexList;
  // materialGroup and materialIndex stay 0 when the object names no default base material, because
  // read3mf writes them only when that lookup succeeds.
  std::uint32_t materialGroup = 0;
  std::uint32_t materialIndex = 0;
  // The base material index of each triangle (the object's own where the
  // triangle names none).
  std::vector<std::uint32_t> triangleMaterialIndex;
};

struct Read3mfMaterial {
  std::string name;
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Read3mf {
  std::vector<Read3mfObject> objects;
  std::vector<Read3mfMaterial> materials;      // of base material group 1
  std::vector<std::uint32_t> buildItems;       // object ids
  std::vector<std::uint32_t> componentCounts;  // of each components object
  std::vector<std::pair<std::string, std::string>> metadata;
  // The number of warnings the reader collected while parsing the buffer; tests expect 0 for a
  // well-formed package.
  std::uint32_t warnings = 0;
};

namespace detail {

// Any nonzero return code counts as failure, so the first failing lib3mf call aborts read3mf with
// an exception naming that step.
inline void check(long rc, const char* what) {
  if (rc != 0) throw std::runtime_error(std::string("lib3mf: ") + what + " failed");
}

// The plain C interface hands out objects as PLib3MFBase pointers.
struct Handle {
  // Each lib3mf object is released when its Handle leaves scope, so the Handles declared inside
  // the loops below release their object once per iteration.
  NMR::PLib3MFBase* p = nullptr;
  ~Handle() {
    if (p) NMR::lib3mf_release(p);
  }
};

// Reads a string in two calls: the first passes no buffer and only learns the size, the second
// fills a buffer one byte larger to leave room for a terminator, and the result is then cut to the
// length the second call reports. If the first call reports 6, the buffer holds 7 bytes and the
// string keeps the reported length.
template <typename Fn>
std::string utf8(Fn fn) {
  ULONG needed = 0;
  check(fn(nullptr, 0, &needed), "string size");
  std::string s(needed + 1, '\0');
  check(fn(s.data(), static_cast<ULONG>(s.size()), &needed), "string");
  s.resize(needed);
  return s;
}

}  // namespace detail

// The steps run in a fixed order: read the package, then collect mesh objects, components objects,
// base material group 1, build items and metadata. Any failed required call throws
// std::runtime_error, so a caller gets either a full record or none.
inline Read3mf read3mf(std::vector<std::uint8_t> bytes) {
  using namespace NMR;
  using detail::check;
  Read3mf out;
  detail::Handle model, reader;
  check(lib3mf_createmodel(&model.p), "createmodel");
  check(lib3mf_model_queryreader(model.p, "3mf", &reader.p), "queryreader");
  check(lib3mf_reader_readfrombuffer(reader.p, bytes.data(), bytes.size()), "readfrombuffer");
  DWORD warnings = 0;
  check(lib3mf_reader_getwarningcount(reader.p, &warnings), "getwarningcount");
  out.warnings = warnings;

  detail::Handle objects;
  check(lib3mf_model_getmeshobjects(model.p, &objects.p), "getmeshobjects");
  BOOL more = false;
  // The iterator starts before its first element, so one movenext is needed before the loop; more
  // is false at once when the model has no mesh objects.
  check(lib3mf_resourceiterator_movenext(objects.p, &more), "movenext");
  while (more) {
    detail::Handle obj;
    check(lib3mf_resourceiterator_getcurrent(objects.p, &obj.p), "getcurrent");
    Read3mfObject o;
    DWORD id = 0;
    check(lib3mf_resource_getresourceid(obj.p, &id), "getresourceid");
    o.id = id;
    // The lambda captures obj so utf8 can call the name getter twice with different buffers.
    o.name = detail::utf8([&](LPSTR b, ULONG n, ULONG* need) { return lib3mf_object_getnameutf8(obj.p, b, n, need); });
    DWORD nv = 0, nt = 0;
    check(lib3mf_meshobject_getvertexcount(obj.p, &nv), "getvertexcount");
    check(lib3mf_meshobject_gettrianglecount(obj.p, &nt), "gettrianglecount");
    o.vertices = nv;
    o.triangles = nt;
    for (DWORD i = 0; i < nv; ++i) {
      MODELMESHVERTEX v;
      check(lib3mf_meshobject_getvertex(obj.p, i, &v), "getvertex");
      o.vertexList.push_back(v);
    }
    for (DWORD i = 0; i < nt; ++i) {
      MODELMESHTRIANGLE t;
      check(lib3mf_meshobject_gettriangle(obj.p, i, &t), "gettriangle");
      o.triangleList.push_back(t);
    }
    detail::Handle prop;
    // The default property handler gives the object's own base material; a nonzero return from its
    // getter means the object names none and is not treated as an error.
    check(lib3mf_object_createdefaultpropertyhandler(obj.p, &prop.p), "createdefaultpropertyhandler");
    DWORD group = 0, index = 0;
    if (lib3mf_defaultpropertyhandler_getbasematerial(prop.p, &group, &index) == 0) {
      o.materialGroup = group;
      o.materialIndex = index;
    }
    detail::Handle triangleProps;
    // Per-triangle lookup: a triangle with no base material of its own inherits the object's
    // index. A part whose triangles all name material 1 yields a run of 1s, as the Prusa layout
    // test expects for the content.
    check(lib3mf_meshobject_createpropertyhandler(obj.p, &triangleProps.p), "createpropertyhandler");
    for (DWORD i = 0; i < nt; ++i) {
      DWORD g = 0, k = 0;
      const bool own = lib3mf_propertyhandler_getbasematerial(triangleProps.p, i, &g, &k) == 0;
      o.triangleMaterialIndex.push_back(own ? k : o.materialIndex);
    }
    out.objects.push_back(std::move(o));
    check(lib3mf_resourceiterator_movenext(objects.p, &more), "movenext");
  }

  // Components objects are only counted, in iteration order, so a test can check how many parts
  // each assembled object points to.
  detail::Handle composites;
  check(lib3mf_model_getcomponentsobjects(model.p, &composites.p), "getcomponentsobjects");
  check(lib3mf_resourceiterator_movenext(composites.p, &more), "movenext");
  while (more) {
    detail::Handle obj;
    check(lib3mf_resourceiterator_getcurrent(composites.p, &obj.p), "getcurrent");
    DWORD count = 0;
    check(lib3mf_componentsobject_getcomponentcount(obj.p, &count), "getcomponentcount");
    out.componentCounts.push_back(count);
    check(lib3mf_resourceiterator_movenext(composites.p, &more), "movenext");
  }

  detail::Handle materials;
  // Only resource id 1 is read as a base material group; if no such group exists, materials stays
  // empty rather than failing.
  if (lib3mf_model_getbasematerialbyid(model.p, 1, &materials.p) == 0) {
    DWORD count = 0;
    check(lib3mf_basematerial_getcount(materials.p, &count), "basematerial_getcount");
    for (DWORD i = 0; i < count; ++i) {
      Read3mfMaterial m;
      m.name = detail::utf8(
          [&](LPSTR b, ULONG n, ULONG* need) { return lib3mf_basematerial_getnameutf8(materials.p, i, b, n, need); });
      check(lib3mf_basematerial_getdisplaycolor(materials.p, i, &m.r, &m.g, &m.b, &m.a), "getdisplaycolor");
      out.materials.push_back(m);
    }
  }

  // Build items have their own iterator type, so this loop runs like the resource loops above but
  // with builditem calls.
  detail::Handle items;
  check(lib3mf_model_getbuilditems(model.p, &items.p), "getbuilditems");
  check(lib3mf_builditemiterator_movenext(items.p, &more), "builditem movenext");
  while (more) {
    detail::Handle item;
    check(lib3mf_builditemiterator_getcurrent(items.p, &item.p), "builditem getcurrent");
    DWORD id = 0;
    check(lib3mf_builditem_getobjectresourceid(item.p, &id), "getobjectresourceid");
    out.buildItems.push_back(id);
    check(lib3mf_builditemiterator_movenext(items.p, &more), "builditem movenext");
  }

  // Metadata is read by index; key and value come from separate calls and are paired in the order
  // the model reports them.
  DWORD metaCount = 0;
  check(lib3mf_model_getmetadatacount(model.p, &metaCount), "getmetadatacount");
  for (DWORD i = 0; i < metaCount; ++i) {
    std::string key = detail::utf8(
        [&](LPSTR b, ULONG n, ULONG* need) { return lib3mf_model_getmetadatakeyutf8(model.p, i, b, n, need); });
    std::string value = detail::utf8(
        [&](LPSTR b, ULONG n, ULONG* need) { return lib3mf_model_getmetadatavalueutf8(model.p, i, b, n, need); });
    out.metadata.emplace_back(key, value);
  }
  return out;
}

}  // namespace kantholz::testing
