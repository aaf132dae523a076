program P;
uses DSiWin32;
begin
  DSiImpersonateUser('a','b','c');
end.
