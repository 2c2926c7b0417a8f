"""What the container tests share: where qemu-img puts guest bytes in a
container file."""
import json
import subprocess


def host_offsets(image, fmt, positions):
    """The file offsets `qemu-img map` gives the guest bytes at positions."""
    extents = json.loads(subprocess.run(["qemu-img", "map", "--output=json", "-f", fmt, image], check=True,
                                        capture_output=True, text=True).stdout)
    found = []
    for g in positions:
        extent = next(e for e in extents if e["start"] <= g < e["start"] + e["length"])
        found.append(extent["offset"] + g - extent["start"])
    return found
