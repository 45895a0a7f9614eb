// A library that exports the names the binding looks up, as empty functions, less the one
// left out by the build (STUB_OMIT_...). Nothing calls them but the ones that the binding calls
// once it is complete (at load, on each thread's first use and at exit), which report success.

void H5free_memory(void) {}
int H5dont_atexit(void) { return 0; }
int H5close(void) { return 0; }
void H5Eclear2(void) {}
int H5Eset_auto2(void)
{
    return 0;
}
void H5Ewalk2(void) {}
void H5Aopen(void) {}
void H5Aclose(void) {}
void H5Aget_num_attrs(void) {}
void H5Aget_name_by_idx(void) {}
void H5Aget_type(void) {}
void H5Aget_space(void) {}
void H5Aread(void) {}
void H5Aiterate2(void) {}
void H5Aexists_by_name(void) {}
void H5Aexists(void) {}
void H5Dopen2(void) {}
void H5Dclose(void) {}
void H5Dget_space(void) {}
void H5Dget_type(void) {}
void H5Dread(void) {}
void H5Dget_create_plist(void) {}
void H5Dget_access_plist(void) {}
void H5Fopen(void) {}
void H5Fclose(void) {}
void H5Fget_obj_count(void) {}
void H5Fget_name(void) {}
void H5Fget_mdc_config(void) {}
void H5Fset_mdc_config(void) {}
void H5Gopen2(void) {}
void H5Gclose(void) {}
void H5Gget_num_objs(void) {}
void H5Lget_name_by_idx(void) {}
void H5Literate(void) {}
void H5Lget_val(void) {}
void H5Lunpack_elink_val(void) {}
void H5Sclose(void) {}
void H5Sget_simple_extent_ndims(void) {}
void H5Sget_simple_extent_dims(void) {}
void H5Sget_simple_extent_type(void) {}
void H5Screate_simple(void) {}
void H5Sselect_hyperslab(void) {}
void H5Tclose(void) {}
void H5Tget_class(void) {}
void H5Tget_super(void) {}
void H5Tget_size(void) {}
void H5Tis_variable_str(void) {}
void H5Tget_native_type(void) {}
void H5Tget_nmembers(void) {}
void H5Tget_member_type(void) {}
void H5Tget_member_class(void) {}
void H5Tget_member_offset(void) {}
void H5Tget_member_name(void) {}
void H5Tget_sign(void) {}
void H5Tget_strpad(void) {}
void H5Dvlen_reclaim(void) {}
void H5Oget_info_by_idx2(void) {}
void H5Oget_info_by_name2(void) {}
void H5Oopen(void) {}
void H5Oclose(void) {}
void H5Rdereference2(void) {}
void H5Rget_name(void) {}
void H5Rget_obj_type2(void) {}
void H5Pclose(void) {}
void H5Pget_layout(void) {}
void H5Pget_chunk(void) {}
void H5Pget_nfilters(void) {}
void H5Pget_virtual_count(void) {}
void H5Pget_virtual_filename(void) {}
void H5Pget_virtual_dsetname(void) {}
void H5Pget_virtual_prefix(void) {}
void H5Pget_virtual_printf_gap(void) {}

#ifndef STUB_OMIT_DETECT_CLASS
void H5Tdetect_class(void) {}
#endif
#ifndef STUB_OMIT_LINK_INFO
void H5Lget_info_by_idx(void) {}
#endif
