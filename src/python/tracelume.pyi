"""OTDR trace files (.sor) from Python: read, analyse, pair, summarise and save them."""

import os
from typing import Any, Iterable, NamedTuple, overload

import numpy as np
import numpy.typing as npt

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]

class TraceError(Exception):
    """What the reader or the edit's rules refused, with the reason (naming the file)."""

class Event(NamedTuple):
    """A stored key event."""

    number: int
    position_m: float | None  # metres from the instrument's zero; None when unknown
    kind: str  # "launch", "reflective", "non-reflective", "gainer", "end"
    loss_db: float | None  # splice loss as stored
    reflectance_db: float | None  # as stored; None when the trace stores none
    code: str  # the stored type code, e.g. "1F9999LS"

class AnalysedEvent(NamedTuple):
    """An event the analysis found, as `tracelume-cli analyse` prints it (three decimals)."""

    number: int
    position_m: float
    kind: str
    loss_db: float | None
    reflectance_db: float | None
    saturated: bool
    ghost: bool
    method: str  # "LS" (least squares) or "2P" (two points)
    attenuation_db_km: float | None
    in_span: bool  # within the link between the cords (the connectors at its ends included)

class Section(NamedTuple):
    """The fibre between two events of the analysis."""

    from_m: float
    to_m: float
    length_m: float
    loss_db: float | None
    attenuation_db_km: float | None

class Thresholds(NamedTuple):
    """The thresholds an analysis used, dB."""

    splice_loss_db: float
    reflectance_db: float
    end_of_fiber_db: float

class Span(NamedTuple):
    """The link between the launch and receive cords (from the launch to the end without them)."""

    start_m: float
    end_m: float | None
    length_m: float | None
    loss_db: float | None  # the fibre's level at the start less its level at the end
    attenuation_db_km: float | None  # the fibre's own, events left out

class Analysis(NamedTuple):
    """What `tracelume-cli analyse` prints, as values."""

    events: list[AnalysedEvent]
    sections: list[Section]
    fiber_length_m: float | None
    total_loss_db: float | None
    span: Span
    thresholds: Thresholds

class PairedEvent(NamedTuple):
    """An event of a fibre measured from both ends, on the A to B axis."""

    position_m: float
    kind: str
    loss_ab_db: float | None
    loss_ba_db: float | None
    loss_db: float | None  # the mean of the two directions
    reflectance_ab_db: float | None
    reflectance_ba_db: float | None
    reflectance_db: float | None  # the worse of the two
    one_sided: bool

class Pair(NamedTuple):
    """What `tracelume-cli bidir` prints, as values."""

    events: list[PairedEvent]
    fiber_length_m: float | None
    fiber_length_ab_m: float | None
    fiber_length_ba_m: float | None
    total_loss_db: float | None
    total_loss_ab_db: float | None
    total_loss_ba_db: float | None
    match_tolerance_m: float
    shift_m: float
    warnings: list[str]

class ReaderWarning(NamedTuple):
    """What the reader could not read as the trace says."""

    block: str  # "GenParams", "Cksum", ...
    kind: str  # "missing_block", "truncated_block", "block_map_not_used", "events_searched",
    # "events_unreadable", "checksum_mismatch", "no_distances"
    text: str  # the log's line

class Trace:
    """One decoded trace file. Pickles as its file's bytes."""

    @property
    def path(self) -> str: ...
    @property
    def wavelength_nm(self) -> float | None: ...
    @property
    def pulse_width_ns(self) -> int | None: ...
    @property
    def ior(self) -> float: ...
    @property
    def cable_id(self) -> str: ...
    @property
    def fiber_id(self) -> str: ...
    @property
    def location_a(self) -> str: ...
    @property
    def location_b(self) -> str: ...
    @property
    def operator(self) -> str: ...
    @property
    def comment(self) -> str: ...
    @property
    def supplier(self) -> str: ...
    @property
    def date_time(self) -> int | None: ...
    @property
    def fiber_length_m(self) -> float | None: ...
    @property
    def total_loss_db(self) -> float | None: ...
    @property
    def orl_db(self) -> float | None: ...
    @property
    def checksum_ok(self) -> bool | None: ...
    @property
    def distances_m(self) -> npt.NDArray[np.float64]: ...
    @property
    def levels_db(self) -> npt.NDArray[np.float64]: ...
    @property
    def events(self) -> list[Event]: ...
    @property
    def warnings(self) -> list[ReaderWarning]: ...
    def __len__(self) -> int: ...

@overload
def read(path: _Path, jobs: int | None = None) -> Trace: ...
@overload
def read(path: Iterable[_Path], jobs: int | None = None) -> list[Trace]: ...
def analyse(
    trace: Trace,
    splice_threshold: float | None = None,
    reflectance_threshold: float | None = None,
    end_threshold: float | None = None,
    launch_cable: float | None = None,
    receive_cable: float | None = None,
) -> Analysis: ...
def bidir(
    trace_ab: Trace,
    trace_ba: Trace,
    *,
    events: str = "auto",
    match_tolerance: float | None = None,
    splice_threshold: float | None = None,
    reflectance_threshold: float | None = None,
    end_threshold: float | None = None,
) -> Pair: ...
def summary(
    paths: _Path | Iterable[_Path],
    *,
    profile: str | None = None,
    other_end: _Path | None = None,
    recursive: bool = False,
    events: str = "auto",
    max_splice_loss: float | None = None,
    max_reflectance: float | None = None,
    max_total_loss: float | None = None,
    max_end_reflectance: float | None = None,
    match_tolerance: float | None = None,
    splice_threshold: float | None = None,
    reflectance_threshold: float | None = None,
    end_threshold: float | None = None,
    text_encoding: str = "auto",
    fiber_no: int | None = None,
) -> list[dict[str, Any]]: ...
def write(
    trace: Trace,
    path: _Path,
    *,
    cable_id: str | None = None,
    fiber_id: str | None = None,
    location_a: str | None = None,
    location_b: str | None = None,
    operator: str | None = None,
    comment: str | None = None,
    events: str = "stored",
    splice_threshold: float | None = None,
    reflectance_threshold: float | None = None,
    end_threshold: float | None = None,
    accept_checksum_mismatch: bool = False,
    in_place: bool = False,
) -> str: ...
