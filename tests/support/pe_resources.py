"""Resources of a PE file read with pefile, for the scripts that check the
built programs."""


def resource_bytes(pe, type_id, name_id):
    """The bytes of every language of resource type_id/name_id."""
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if rtype.id != type_id:
            continue
        for name in rtype.directory.entries:
            if name.id != name_id:
                continue
            for lang in name.directory.entries:
                data = lang.data.struct
                found.append(pe.get_data(data.OffsetToData, data.Size))
    return found


def version_strings(pe):
    """The version resource's string table, as one dict."""
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    return strings
