/*
 * Answers the file read: checks that the file exists and that the caller can see its dataset, then
 * lists the file's versions, or only the one asked for, as JSON with their download links.
 */
#include "tools/stand_in_service/endpoints.h"
#include "tools/stand_in_service/object_store.h"

namespace standin {

// A GET with a JSON body {"uuid", "version_id"?}: every version, or the one asked for.
Json readFile(ServiceContext& ctx, ApiCall& c)
{
    const BodyReader& b = c.body();
    // Lowered, as the object store also lowers the uuid taken from a link's path.
    std::string uuid = lower(*b.text("uuid", true));
    auto version = b.integer("version_id");
    const Dataset* d = ctx.state.datasetOfFile(uuid);
    if (!d)
        throw ApiError(404, "File not found");
    if (!canSee(ctx.state, c.user(), *d))
        throw forbidden();
    Json out = Json::array();
    for (const FileVersion* f : ctx.state.fileVersions(uuid))
        if (!version || f->versionId == *version) {
            const Dataset* owner = nullptr;
            // The owning dataset is found by the version's address across all datasets; without an
            // owner, the version is listed with no link.
            for (const Dataset& ds : ctx.state.datasets)
                for (const FileVersion& fv : ds.files)
                    if (&fv == f)
                        owner = &ds;
            out.push_back(fileReadJson(*f, owner ? ctx.store.linkFor(*owner, *f) : std::nullopt));
        }
    // Also the answer when version_id names no existing version.
    if (out.empty())
        throw ApiError(404, "File version not found");
    return out;
}

}  // namespace standin
