"""Archives a Wine prefix's template as the guest unpacks it for its runs.

    python3 wine_links.py TEMPLATE

Writes TEMPLATE.links.tar: the template's folders, links, small files and registry files as
they are (Wine writes the registry back), and each other large file (the DLLs, programs and NLS
tables, over 500 MB of the prefix) as a link to the file in the template, which the guest reads
over 9p. Unpacked into the guest's tmpfs it is a prefix
of its own in about 2 s, where copying the whole prefix took minutes under TCG.
"""

import os
import sys
import tarfile

LARGE = 64 * 1024


def main() -> int:
    template = os.path.abspath(sys.argv[1])
    target = template + ".links.tar"
    with tarfile.open(target + ".tmp", "w") as archive:
        for folder, folders, files in os.walk(template):
            # os.walk lists a link to a folder (dosdevices/c:) among the folders.
            names = sorted(files) + sorted(d for d in folders if os.path.islink(os.path.join(folder, d)))
            for path in [folder] + [os.path.join(folder, name) for name in names]:
                info = archive.gettarinfo(path, os.path.relpath(path, template))
                if info.isfile() and info.size >= LARGE and not path.endswith(".reg"):
                    info.type, info.linkname, info.size = tarfile.SYMTYPE, path, 0
                    archive.addfile(info)
                elif info.isfile():
                    with open(path, "rb") as data:
                        archive.addfile(info, data)
                else:
                    archive.addfile(info)
    os.replace(target + ".tmp", target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
