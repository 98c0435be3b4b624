// The look of every tooltip the page draws, the rail's and the one for `title` texts alike.
export const TIP_LOOK =
  "pointer-events-none rounded-lg border border-white/10 bg-[#0d1315] px-2 py-1 text-[11px] font-medium text-[#f3f7f5] shadow-lg";
