#!/usr/bin/python3
"""Street-view files (HDF5) written with h5py; images encoded with Pillow.

Images are 4 x 2 pixels; pixel (row r, column c) is (60 c, 100 r, 200, 255).
v0.sv: layout 0, raw images, captures "t0" "t1" "t2" with num_timestamps 2 (only t0, t1 read),
  intrinsics for "cam_a" only; t1 has no image dataset for "cam_b".
v1.sv: layout 1, PNG, 64-bit integer header attributes, one capture with cameras at (1, 2, 3).
v2.sv: layout 2, JPEG, cameras at (0, 0, 0) and (2, 4, 6); its second image does not decode.
Broken: v3.sv (version 3), no_images.sv (num_imgs 0), bad_types.sv (image_width a float,
  compression a number, intrinsics of 3 values), odd_compression.sv ("webp").
Extents beyond the file (a few kilobytes each; chunked datasets with no chunk written):
  huge_encoded.sv (layout 1, a PNG image of 2^31 bytes), huge_raw.sv (layout 0, 4096 x 4096
  raw pixels), huge_sides.sv (layout 1, images of 100000 x 100000 pixels).
An encoded image far larger than its header's pictures can be (about 260 KB): oversized_encoded.sv
  (layout 1, PNG, 4 x 2 pixels, an image dataset of 128 MiB stored deflated, every chunk written).
"""
import io

import h5py
import numpy as np
from PIL import Image

W, H = 4, 2


def pixels():
    p = np.zeros((H, W, 4), dtype=np.uint8)
    for r in range(H):
        for c in range(W):
            p[r, c] = (60 * c, 100 * r, 200, 255)
    return p


def encoded(fmt):
    out = io.BytesIO()
    image = Image.fromarray(pixels() if fmt == "PNG" else pixels()[:, :, :3])
    image.save(out, fmt, quality=100) if fmt == "JPEG" else image.save(out, fmt)
    return np.frombuffer(out.getvalue(), dtype=np.uint8)


def header(f, version, compression=None, ints=np.int32, timestamps=1, images=1):
    f.attrs.create("image_width", W, dtype=ints)
    f.attrs.create("image_height", H, dtype=ints)
    f.attrs.create("num_timestamps", timestamps, dtype=ints)
    f.attrs.create("num_imgs", images, dtype=ints)
    f.attrs.create("version", version, dtype=ints)
    if compression is not None:
        f.attrs["compression"] = compression  # variable-length string
    f.attrs["converted_to_yup"] = np.uint8(1)


def v0():
    with h5py.File("v0.sv", "w") as f:
        header(f, 0, timestamps=2, images=3)
        f.attrs["intrinsic/cam_a"] = np.array([100.0, 101.0, 2.0, 1.0])
        for i, name in enumerate(["t0", "t1", "t2"]):
            g = f.create_group(name)
            g["position"] = np.array([i, 2.0, 3.0])
            d = g.create_group("directions")
            d["cam_a"] = np.array([0.0, 1.0, 0.0], dtype=np.float32)
            d["cam_b"] = np.array([1, 0, 0], dtype=np.int16)
            im = g.create_group("images")
            im["cam_a"] = pixels()
            if name != "t1":
                im["cam_b"] = pixels()


def v1():
    with h5py.File("v1.sv", "w") as f:
        header(f, 1, "png", ints=np.int64)
        cam = f.create_group("t0").create_group("cam")
        cam["position"] = np.array([1.0, 2.0, 3.0])
        cam["direction"] = np.array([0.0, 1.0, 0.0])
        cam["image"] = encoded("PNG")


def v2(path="v2.sv", compression="jpg"):
    with h5py.File(path, "w") as f:
        header(f, 2, compression, images=2)
        g = f.create_group("t0")
        for name, t in [("a", (0, 0, 0)), ("b", (2, 4, 6))]:
            cam = g.create_group(name)
            pose = np.zeros((3, 4))
            pose[:, :3] = np.eye(3)
            pose[:, 3] = t
            cam["pose"] = pose
            cam["image"] = encoded("JPEG") if name == "a" else np.arange(40, dtype=np.uint8)


def broken():
    with h5py.File("v3.sv", "w") as f:
        header(f, 3)
    with h5py.File("no_images.sv", "w") as f:
        header(f, 1, images=0)
    with h5py.File("bad_types.sv", "w") as f:
        header(f, 1, "png")
        f.attrs["image_width"] = 4.0
        f.attrs["compression"] = 7
        f.attrs["intrinsic/cam"] = np.array([1.0, 2.0, 3.0])
        cam = f.create_group("t0").create_group("cam")
        cam["position"] = np.array(["a", "b", "c"], dtype="S1")
        cam["direction"] = np.array([0.0, 1.0])
    v2("odd_compression.sv", "webp")


def extents():
    with h5py.File("huge_encoded.sv", "w") as f:
        header(f, 1, "png")
        cam = f.create_group("t0").create_group("cam")
        cam["position"] = np.array([1.0, 2.0, 3.0])
        cam["direction"] = np.array([0.0, 1.0, 0.0])
        cam.create_dataset("image", shape=(1 << 31,), dtype=np.uint8, chunks=(1 << 16,))
    with h5py.File("huge_raw.sv", "w") as f:
        header(f, 0)
        f.attrs["image_width"] = np.int32(4096)
        f.attrs["image_height"] = np.int32(4096)
        g = f.create_group("t0")
        g["position"] = np.array([0.0, 0.0, 0.0])
        g.create_group("directions")["cam"] = np.array([0.0, 1.0, 0.0])
        g.create_group("images").create_dataset("cam", shape=(4096, 4096, 4), dtype=np.uint8,
                                                chunks=(64, 64, 4))
    with h5py.File("huge_sides.sv", "w") as f:
        header(f, 1, "png")
        f.attrs["image_width"] = np.int32(100000)
        f.attrs["image_height"] = np.int32(100000)
        cam = f.create_group("t0").create_group("cam")
        cam["position"] = np.array([1.0, 2.0, 3.0])
        cam["direction"] = np.array([0.0, 1.0, 0.0])
        cam["image"] = encoded("PNG")


def damaged():
    # v2.sv with one byte changed: libhdf5 1.10.8 crashes reading its structure (found by fuzzing).
    with open("v2.sv", "rb") as source:
        data = bytearray(source.read())
    data[2074] = 66
    with open("damaged.sv", "wb") as out:
        out.write(data)


def oversized():
    # Each 1 MiB chunk starts with a kilobyte of noise, so that the file holds about 2 KB a
    # chunk and the dataset stays within what deflate can expand the file's bytes to.
    rng = np.random.default_rng(7)
    with h5py.File("oversized_encoded.sv", "w") as f:
        header(f, 1, "png")
        cam = f.create_group("t0").create_group("cam")
        cam["position"] = np.array([1.0, 2.0, 3.0])
        cam["direction"] = np.array([0.0, 1.0, 0.0])
        image = cam.create_dataset("image", shape=(128 << 20,), dtype=np.uint8, chunks=(1 << 20,),
                                   compression="gzip", compression_opts=9)
        for k in range(128):
            chunk = np.zeros(1 << 20, dtype=np.uint8)
            chunk[:1024] = rng.integers(0, 256, 1024, dtype=np.uint8)
            image[k << 20:(k + 1) << 20] = chunk


if __name__ == "__main__":
    v0()
    v1()
    v2()
    broken()
    extents()
    oversized()
    damaged()
