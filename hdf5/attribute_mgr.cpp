#include "hdf5/attribute_mgr.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "hdf5/bindings/hdf5_bindings.h"
#include "hdf5/console.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"
#include "hdf5/h5_info.h"

namespace sorvan::h5 {

const AttrValue* AttrValue::member(const std::string& name) const
{
    if (const auto* m = std::get_if<AttrMap>(&value)) {
        for (const auto& [key, v] : *m) {
            if (key == name) {
                return &v;
            }
        }
    }
    return nullptr;
}

const char* AttrValue::kindName() const noexcept
{
    switch (value.index()) {
        case 0:
            return "int";
        case 1:
            return "float";
        case 2:
            return "text";
        case 3:
            return "list";
        case 4:
            return "map";
        case 5:
            return "dataset";
        default:
            return "group";
    }
}

namespace {

// A read-only view of converted bytes; every access is checked against its end, so a type
// that claims more than the buffer holds fails instead of reading past it.
struct Bytes
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;

    Bytes at(std::int64_t offset) const
    {
        if (offset < 0 || static_cast<std::size_t>(offset) > size) {
            throw H5Exception("attribute data is shorter than its datatype");
        }
        return {data + offset, size - static_cast<std::size_t>(offset)};
    }
    void need(std::int64_t bytes) const
    {
        if (bytes < 0 || static_cast<std::size_t>(bytes) > size) {
            throw H5Exception("attribute data is shorter than its datatype");
        }
    }
    template <typename T>
    T load() const
    {
        need(sizeof(T));
        T v;
        std::memcpy(&v, data, sizeof(T));
        return v;
    }
};

struct CompoundMemberInfo
{
    std::string name;
    SpaceInfo space;
    TypeInfo type;
    std::int64_t offset = 0;
};

// One attribute's conversion: the file that references are opened in, and the memory the
// attribute may still take. Both the contents the library hands out (the elements of
// variable-length sequences and strings, not only their handles) and the values made of them
// count, so that a long sequence is refused before its list of values is made.
struct Conversion
{
    const std::shared_ptr<H5File>& file;
    const std::string& name;
    std::int64_t bytesLeft = kMaxAttributeBytes;

    // Throws when count items of `each` bytes do not fit in what is left.
    void check(std::int64_t count, std::int64_t each) const
    {
        std::int64_t bytes = 0;
        if (count < 0 || __builtin_mul_overflow(count, each, &bytes) || bytes > bytesLeft) {
            throw H5Exception(Sentence("the attribute ", Quoted{name}, " is too large to read"));
        }
    }
    void charge(std::int64_t count, std::int64_t each)
    {
        check(count, each);
        bytesLeft -= count * each;
    }
};

AttrValue attrDataToValue(Conversion& cx, Bytes buffer, const TypeInfo& type,
                          const SpaceInfo& space);

std::int64_t firstExtent(const SpaceInfo& space)
{
    return space.dims.empty() ? 0 : space.dims[0];
}

template <typename Convert>
AttrValue byRank(Conversion& cx, const SpaceInfo& space, std::int64_t elementSize, Bytes buffer,
                 Convert convert)
{
    if (space.rank == 0) {
        return convert(buffer);
    }
    if (space.rank != 1) {
        throw H5RankException();
    }
    const std::int64_t n = firstExtent(space);
    buffer.need(checkedByteCount({n}, elementSize));
    cx.charge(n, sizeof(AttrValue));
    AttrList list;
    list.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        list.push_back(convert(buffer.at(i * elementSize)));
    }
    return list;
}

AttrValue integerValue(const HDF5Bindings& b, const TypeInfo& type, Bytes e)
{
    const bool isUnsigned = b.H5T.get_sign(type.nativeType()) == H5T_SGN_NONE;
    if (type.size == 8) {
        if (!isUnsigned) {
            return e.load<std::int64_t>();
        }
        const auto u = e.load<std::uint64_t>();
        // Above the signed range an unsigned value keeps its magnitude as a float.
        if (u > static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<double>(u);
        }
        return static_cast<std::int64_t>(u);
    }
    if (isUnsigned) {
        return static_cast<std::int64_t>(e.load<std::uint32_t>());
    }
    return static_cast<std::int64_t>(e.load<std::int32_t>());
}

// Fixed-length text cut by the type's padding rule, so no NUL or pad reaches a label.
std::string fixedText(const HDF5Bindings& b, Conversion& cx, const TypeInfo& type, Bytes e)
{
    e.need(type.size);
    cx.charge(type.size, 1);
    std::string text(reinterpret_cast<const char*>(e.data), static_cast<std::size_t>(type.size));
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    if (b.H5T.get_strpad(type.nativeType()) == H5T_STR_SPACEPAD) {
        const std::size_t end = text.find_last_not_of(' ');
        text.resize(end == std::string::npos ? 0 : end + 1);
    }
    return text;
}

AttrValue variableText(Conversion& cx, Bytes e)
{
    const auto* p = e.load<const char*>();
    // An unset string comes back as a null pointer.
    const std::size_t length = p != nullptr ? std::strlen(p) : 0;
    // The library's copy and ours.
    cx.charge(static_cast<std::int64_t>(length) + 1, 2);
    return std::string(p != nullptr ? p : "", length);
}

AttrValue referenceValue(const HDF5Bindings& b, Conversion& cx, Bytes e)
{
    e.need(sizeof(hobj_ref_t));
    const void* ref = e.data;
    H5Id object(b.H5R.dereference2(cx.file->fileId(), H5P_DEFAULT, H5R_OBJECT, ref),
                IdKind::Object);
    std::uint64_t key = 0;
    std::memcpy(&key, ref, sizeof key);
    std::string path;
    if (const std::string* known = cx.file->referencePath(key)) {
        path = *known;
    } else {
        const ssize_t length = b.H5R.get_name(object.get(), H5R_OBJECT, ref, nullptr, 0);
        if (length < 0) {
            throw H5Exception("Error in getting name of the reference.");
        }
        path.assign(static_cast<std::size_t>(length) + 1, '\0');
        if (b.H5R.get_name(object.get(), H5R_OBJECT, ref, path.data(), path.size()) < 0) {
            throw H5Exception("Error in obtaining attribute name");
        }
        path.resize(std::min(path.find('\0'), path.size()));
        cx.file->keepReferencePath(key, path);
    }
    H5O_type_t objType = H5O_TYPE_UNKNOWN;
    b.H5R.get_obj_type2(object.get(), H5R_OBJECT, ref, &objType);
    // Closed before anything else happens, whatever the object is.
    object.reset();
    if (objType == H5O_TYPE_DATASET) {
        return std::make_shared<H5Dataset>(cx.file->openDataset(path));
    }
    if (objType == H5O_TYPE_GROUP) {
        return std::make_shared<H5Group>(cx.file->openGroup(path));
    }
    throw H5Exception("object type " + objectTypeName(objType) + " (" + std::to_string(objType) +
                      ") not supported");
}

AttrValue compoundValue(const HDF5Bindings& b, Conversion& cx, const TypeInfo& type,
                        const SpaceInfo& space, Bytes buffer)
{
    const int n = b.H5T.get_nmembers(type.nativeType());
    std::vector<CompoundMemberInfo> members;
    for (int i = 0; i < n; ++i) {
        CompoundMemberInfo m;
        char* name = b.H5T.get_member_name(type.nativeType(), static_cast<unsigned>(i));
        if (name != nullptr) {
            m.name = name;
            b.H5.free_memory(name);
        }
        m.type = getTypeInfo(b.H5T.get_member_type(type.nativeType(), static_cast<unsigned>(i)));
        m.offset = static_cast<std::int64_t>(
            b.H5T.get_member_offset(type.nativeType(), static_cast<unsigned>(i)));
        m.space = SpaceInfo::derived({});
        if (m.offset < 0 || m.type.size < 0 || m.offset + m.type.size > type.size) {
            throw H5Exception("attribute data is shorter than its datatype");
        }
        members.push_back(std::move(m));
    }
    return byRank(cx, space, type.size, buffer, [&](Bytes e) -> AttrValue {
        e.need(type.size);
        cx.charge(static_cast<std::int64_t>(members.size()), sizeof(AttrMap::value_type));
        AttrMap map;
        map.reserve(members.size());
        for (const auto& m : members) {
            map.emplace_back(m.name, attrDataToValue(cx, e.at(m.offset), m.type, m.space));
        }
        return map;
    });
}

AttrValue sequenceValue(const HDF5Bindings& b, Conversion& cx, const TypeInfo& type,
                        const SpaceInfo& space, Bytes buffer)
{
    if (space.dims.empty()) {
        throw std::out_of_range("a variable-length attribute of rank 0 has no first extent");
    }
    const TypeInfo base = getTypeInfo(b.H5T.get_super(type.nativeType()));
    const std::int64_t n = space.dims[0];
    buffer.need(checkedByteCount({n}, sizeof(hvl_t)));
    cx.charge(n, sizeof(AttrValue));
    AttrList list;
    list.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const auto seq = buffer.at(i * static_cast<std::int64_t>(sizeof(hvl_t))).load<hvl_t>();
        if (seq.len > static_cast<std::size_t>(INT64_MAX)) {
            throw H5Exception("attribute data is shorter than its datatype");
        }
        const auto len = static_cast<std::int64_t>(seq.len);
        const std::int64_t bytes = checkedByteCount({len}, base.size);
        if (bytes < 0 || (seq.p == nullptr && len > 0)) {
            throw H5Exception("attribute data is shorter than its datatype");
        }
        // The library already holds the contents; they count before any value is made of them.
        cx.charge(bytes, 1);
        // The memory of every sequence is freed once, for the whole attribute, by readAttr.
        const Bytes inner{static_cast<const unsigned char*>(seq.p),
                          static_cast<std::size_t>(bytes)};
        list.push_back(attrDataToValue(cx, inner, base, SpaceInfo::derived({len})));
    }
    return list;
}

AttrValue attrDataToValue(Conversion& cx, Bytes buffer, const TypeInfo& type,
                          const SpaceInfo& space)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    switch (type.typeClass) {
        case H5T_INTEGER:
            if (type.size != 8 && type.size != 4) {
                throw H5Exception("Currenly only supporting signed int32 and int64.");
            }
            return byRank(cx, space, type.size, buffer,
                          [&](Bytes e) { return integerValue(b, type, e); });
        case H5T_FLOAT:
            if (type.size != 8 && type.size != 4) {
                throw H5Exception("Currenly only supporting float32 and double64.");
            }
            return byRank(cx, space, type.size, buffer, [&](Bytes e) -> AttrValue {
                if (type.size == 8) {
                    return e.load<double>();
                }
                return static_cast<double>(e.load<float>());
            });
        case H5T_STRING:
            if (b.H5T.is_variable_str(type.nativeType()) < 1) {
                if (space.rank == 0) {
                    return fixedText(b, cx, type, buffer);
                }
                if (space.rank == 1) {
                    throw H5Exception("Rank 1 Non-variable strings are currently not supported");
                }
                throw H5RankException();
            }
            return byRank(cx, space, sizeof(char*), buffer,
                          [&](Bytes e) { return variableText(cx, e); });
        case H5T_COMPOUND:
            return compoundValue(b, cx, type, space, buffer);
        case H5T_REFERENCE:
            // Only 8-byte object references; a region reference is another layout.
            if (type.size != static_cast<std::int64_t>(sizeof(hobj_ref_t))) {
                throw H5TTypeException();
            }
            return byRank(cx, space, type.size, buffer,
                          [&](Bytes e) { return referenceValue(b, cx, e); });
        case H5T_VLEN:
            return sequenceValue(b, cx, type, space, buffer);
        case H5T_ARRAY:
            throw H5Exception("Array attributes currently not supported.");
        default:
            throw H5TTypeException();
    }
}

}  // namespace

AttributeMgr::AttributeMgr(std::shared_ptr<H5File> file, std::int64_t objectId)
    : _file(std::move(file)), _objectId(objectId), _names(getAttrNames(objectId)), _lookup(_names)
{}

bool AttributeMgr::contains(const std::string& name) const
{
    return _lookup.contains(_names, name);
}

namespace {

// The failure for a name that is not among an object's attributes.
H5Exception missingAttribute(const std::string& name)
{
    return H5Exception(Sentence("AttributeError : ", Quoted{name}, " does not exist."));
}

}  // namespace

AttrValue AttributeMgr::operator[](const std::string& name) const
{
    if (!contains(name)) {
        throw missingAttribute(name);
    }
    return readAttr(_file, _objectId, name);
}

namespace {

struct NameList
{
    std::vector<std::string> names;
    bool failed = false;
};

herr_t collectName(hid_t, const char* name, const H5A_info_t*, void* data) noexcept
{
    auto& list = *static_cast<NameList*>(data);
    try {
        list.names.emplace_back(name);
        return 0;
    } catch (...) {
        list.failed = true;
        return -1;
    }
}

}  // namespace

std::vector<std::string> getAttrNames(std::int64_t objectId)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    const int count = b.H5A.get_num_attrs(objectId);
    if (count <= 0) {
        return {};
    }
    // To walk attributes kept in the object header, HDF5 1.10.8 first copies them all into a
    // table; when one cannot be decoded it frees slots of the table it never filled, and crashes
    // at random (so does every lookup by position). Looking for a name no attribute has decodes
    // each one in turn without that table, and fails cleanly on a damaged one.
    if (b.H5A.exists_by_name(objectId, ".", "\x7f", H5P_DEFAULT) < 0) {
        throw H5Exception(Sentence("the attributes could not be listed", librarySays()));
    }
    // One pass over the name index: a lookup by position sorts the object's whole attribute
    // table in the library at every call, so n names cost n^2 log n.
    NameList list;
    list.names.reserve(static_cast<std::size_t>(count));
    hsize_t position = 0;
    if (b.H5A.iterate2(objectId, H5_INDEX_NAME, H5_ITER_INC, &position, collectName, &list) < 0 ||
        list.failed) {
        throw H5Exception("Error in obtaining attribute name");
    }
    return std::move(list.names);
}

namespace {

// Whether every member of a compound (also inside sequences, arrays and nested compounds) lies
// within its element. A damaged datatype message can place one far outside, and the library's
// conversion then reads past its buffers; h5py refuses such a type when it builds its array
// type from the stored layout, before any read, and so do we.
bool soundLayout(const HDF5Bindings& b, hid_t type, int depth = 0)
{
    if (depth > 32) {
        return false;
    }
    switch (b.H5T.get_class(type)) {
        case H5T_COMPOUND: {
            const std::size_t size = b.H5T.get_size(type);
            const int n = b.H5T.get_nmembers(type);
            if (size == 0 || n < 0) {
                return false;
            }
            for (int i = 0; i < n; ++i) {
                const auto index = static_cast<unsigned>(i);
                const std::size_t offset = b.H5T.get_member_offset(type, index);
                const H5Id member(b.H5T.get_member_type(type, index), IdKind::Datatype);
                if (!member.valid()) {
                    return false;
                }
                const std::size_t memberSize = b.H5T.get_size(member.get());
                if (memberSize == 0 || offset > size || memberSize > size - offset ||
                    !soundLayout(b, member.get(), depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case H5T_VLEN:
        case H5T_ARRAY: {
            const H5Id base(b.H5T.get_super(type), IdKind::Datatype);
            return base.valid() && soundLayout(b, base.get(), depth + 1);
        }
        default:
            return true;
    }
}

}  // namespace

namespace {

// One element of a type in words, alone and in the plural.
struct ElementWords
{
    std::string one;
    std::string many;
};

std::string bitsText(std::size_t bytes)
{
    return std::to_string(bytes * 8) + "-bit ";
}

ElementWords elementWords(const HDF5Bindings& b, hid_t type, int depth = 0)
{
    const std::size_t size = b.H5T.get_size(type);
    const auto named = [](std::string one, std::string many = {}) {
        return ElementWords{one, many.empty() ? one + "s" : many};
    };
    switch (b.H5T.get_class(type)) {
        case H5T_INTEGER: {
            // The sizes the reader takes need no mention.
            const std::string sign = b.H5T.get_sign(type) == H5T_SGN_NONE ? "unsigned " : "";
            return named(sign + (size == 4 || size == 8 ? "" : bitsText(size)) + "integer");
        }
        case H5T_FLOAT:
            return named((size == 4 || size == 8 ? "" : bitsText(size)) + "float");
        case H5T_STRING:
            return named("text");
        case H5T_COMPOUND: {
            const int n = b.H5T.get_nmembers(type);
            const std::string members =
                " of " + std::to_string(n) + (n == 1 ? " member" : " members");
            return named("compound" + members, "compounds" + members);
        }
        case H5T_REFERENCE:
            return size == sizeof(hobj_ref_t) ? named("object reference")
                                              : named("region reference");
        case H5T_ENUM:
            return named("enumeration value");
        case H5T_BITFIELD:
            return named("bit field");
        case H5T_OPAQUE:
            return named("opaque value");
        case H5T_TIME:
            return named("time value");
        case H5T_VLEN:
        case H5T_ARRAY: {
            const bool vlen = b.H5T.get_class(type) == H5T_VLEN;
            const H5Id base(b.H5T.get_super(type), IdKind::Datatype);
            const std::string of =
                " of " + (base.valid() && depth < 8 ? elementWords(b, base.get(), depth + 1).many
                                                    : std::string("values"));
            return vlen ? named("variable-length list" + of, "variable-length lists" + of)
                        : named("array" + of, "arrays" + of);
        }
        default:
            return named("value of an unknown type", "values of an unknown type");
    }
}

std::string withArticle(const std::string& words)
{
    const bool vowel =
        !words.empty() && std::string_view("aeiou8").find(words[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + words;
}

AttrShape shapeOf(const HDF5Bindings& b, std::int64_t typeId, const SpaceInfo& space)
{
    const ElementWords element = elementWords(b, typeId);
    const bool null =
        space.spaceId() >= 0 && b.H5S.get_simple_extent_type(space.spaceId()) == H5S_NULL;
    AttrShape shape;
    if (null) {
        shape.words = "an empty attribute of " + element.many;
    } else if (space.rank == 0) {
        shape.words = "a single " + element.one;
    } else if (space.rank == 1) {
        const std::int64_t n = space.dims.empty() ? 0 : space.dims[0];
        shape.words =
            n == 0 ? "an empty list of " + element.many
                   : "a list of " + std::to_string(n) + " " + (n == 1 ? element.one : element.many);
    } else {
        shape.words = withArticle(extentsText(space.dims) + " array of " + element.many);
    }
    const int typeClass = b.H5T.get_class(typeId);
    shape.text = !null && space.rank == 0 && typeClass == H5T_STRING;
    if (!null && space.rank == 1 && typeClass == H5T_VLEN) {
        const H5Id base(b.H5T.get_super(typeId), IdKind::Datatype);
        shape.referenceLists = base.valid() && b.H5T.get_class(base.get()) == H5T_REFERENCE &&
                               b.H5T.get_size(base.get()) == sizeof(hobj_ref_t);
    }
    return shape;
}

Sentence refusal(const std::string& name, const AttrShape& shape)
{
    return Sentence("the attribute ", Quoted{name},
                    " is " + shape.words + ", which cannot be read");
}

}  // namespace

AttrValue readAttr(const std::shared_ptr<H5File>& file, std::int64_t objectId,
                   const std::string& name)
{
    const HDF5Bindings& b = HDF5Bindings::instance();
    H5Id attribute(b.H5A.open(objectId, name.c_str(), H5P_DEFAULT), IdKind::Attribute);
    if (!attribute.valid()) {
        throw H5Exception(
            Sentence("the attribute ", Quoted{name}, " could not be opened", librarySays()));
    }
    const TypeInfo type = getTypeInfo(b.H5A.get_type(attribute.get()));
    const SpaceInfo space = getSpaceInfo(b.H5A.get_space(attribute.get()));
    const std::int64_t byteCount = checkedByteCount(space.dims, type.size);
    Conversion cx{file, name};
    cx.charge(byteCount, 1);
    // The values of a list are made after the read; refuse a list too long for them first.
    if (space.rank == 1) {
        cx.check(space.dims[0], sizeof(AttrValue));
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(byteCount));
    consoleLine("Reading data with size :: " + std::to_string(byteCount) + " of " + name);
    if (!type.native.valid() || !space.space.valid()) {
        throw H5Exception(Sentence("the attribute ", Quoted{name}, " could not be read"));
    }
    if (!soundLayout(b, type.typeId())) {
        throw H5Exception(Sentence("the attribute ", Quoted{name}, " has a damaged datatype"));
    }
    if (b.H5A.read(attribute.get(), type.nativeType(), buffer.data()) < 0) {
        throw H5Exception(
            Sentence("the attribute ", Quoted{name}, " could not be read", librarySays()));
    }
    // Frees every variable-length piece (strings, sequences, nested ones) the read allocated,
    // also when the conversion fails halfway.
    struct Reclaim
    {
        const HDF5Bindings& b;
        const TypeInfo& type;
        const SpaceInfo& space;
        std::vector<unsigned char>& buffer;
        ~Reclaim()
        {
            if (!buffer.empty())
                b.H5T.reclaim(type.nativeType(), space.spaceId(), H5P_DEFAULT, buffer.data());
        }
    } reclaim{b, type, space, buffer};
    // The conversion knows the kind that it refuses but not the attribute; the words are given
    // here, where both are known.
    try {
        return attrDataToValue(cx, Bytes{buffer.data(), buffer.size()}, type, space);
    } catch (const H5RankException&) {
        throw H5RankException(refusal(name, shapeOf(b, type.typeId(), space)));
    } catch (const H5TTypeException&) {
        throw H5TTypeException(refusal(name, shapeOf(b, type.typeId(), space)));
    }
}

AttrShape AttributeMgr::shapeOf(const std::string& name) const
{
    if (!contains(name)) {
        throw missingAttribute(name);
    }
    const HDF5Bindings& b = HDF5Bindings::instance();
    H5Id attribute(b.H5A.open(_objectId, name.c_str(), H5P_DEFAULT), IdKind::Attribute);
    if (!attribute.valid()) {
        throw H5Exception(
            Sentence("the attribute ", Quoted{name}, " could not be opened", librarySays()));
    }
    const H5Id type(b.H5A.get_type(attribute.get()), IdKind::Datatype);
    const SpaceInfo space = getSpaceInfo(b.H5A.get_space(attribute.get()));
    if (!type.valid() || !space.space.valid()) {
        throw H5Exception(Sentence("the attribute ", Quoted{name}, " could not be read"));
    }
    return h5::shapeOf(b, type.get(), space);
}

}  // namespace sorvan::h5
