{ The quadtree code's length, read from standard input, written to standard output. }
program code;
var
  a: array[0..239, 0..239] of integer;
  n, i: longint;
function size(x, y, d: integer): longint;
var i, j, h: integer;
begin
  size := 2;
  if d > 1 then
    for i := x to x + d - 1 do
      for j := y to y + d - 1 do
        if a[i][j] <> a[x][y] then
        begin
          h := d div 2;
          size := 1 + size(x, y, h) + size(x, y + h, h) + size(x + h, y, h) + size(x + h, y + h, h);
          exit;
        end;
end;
begin
  read(n);
  for i := 0 to n * n - 1 do
    read(a[i div n][i mod n]);
  writeln(size(0, 0, n));
end.
